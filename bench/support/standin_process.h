#pragma once

#include "tools/standin/server/catalogue.h"

#include <QProcess>
#include <QString>
#include <QUrl>

#include <string>

/// The stand-in service as a program of its own (quillon-standin next to the benchmark), so the
/// CPU it spends serving streams is not counted as the benchmark's. Stopped when destroyed.
class StandinProcess {
public:
    /// Starts the program on a free port and waits until it serves. Throws std::runtime_error.
    StandinProcess();
    ~StandinProcess();
    StandinProcess(const StandinProcess &) = delete;
    StandinProcess &operator=(const StandinProcess &) = delete;

    /// "http://127.0.0.1:<port>"
    [[nodiscard]] const QString &origin() const { return origin_; }
    /// The stream of the first station of `kind`; for HLS, `file` names another playlist of it.
    [[nodiscard]] QUrl stream(StreamKind kind, const std::string &file = {}) const;

private:
    QProcess process_;
    QString origin_;
    Catalogue catalogue_;
};
