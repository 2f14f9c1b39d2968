#pragma once

#include "base/errors/app_errors.h"

#include <QString>

/// A failure of the stream recorder's own: an HTTP status it cannot record, or a stream type
/// it does not support. The text follows the app language when shown.
class RecordingError : public AppError {
public:
    enum class Kind {
        /// The stream answered with a status other than 200.
        Http,
        /// The stream's type is not MP3, AAC or HLS.
        Unsupported,
    };

    RecordingError(Kind kind, QString zh, QString en);

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] QString text() const override;

private:
    Kind kind_;
    QString zh_;
    QString en_;
};
