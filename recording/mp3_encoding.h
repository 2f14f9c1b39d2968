#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

/// The recorder's view of a running MP3 encoder.
class Mp3Encoding {
public:
    virtual ~Mp3Encoding() = default;

    /// Completes once, with the run's return code; -1 when the runner reports none.
    [[nodiscard]] virtual QFuture<std::int64_t> done() const = 0;
    /// Asks for the run to end; completes once the request is taken. done() then completes with
    /// the code of a cancelled run, which is not 0.
    virtual QCoro::Task<> cancel() = 0;
};

/// Starts an encoder with an argument list; completes once the run has started.
using Mp3EncoderStarter =
    std::function<QCoro::Task<std::unique_ptr<Mp3Encoding>>(QStringList arguments)>;
