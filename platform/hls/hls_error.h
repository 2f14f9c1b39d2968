#pragma once

#include <QString>

#include <stdexcept>

/// A failure reading an HLS stream or archiving it. The kind tells the recorder what ended the
/// run.
class HlsError : public std::runtime_error {
public:
    enum class Kind {
        /// The playlist, a number, a byte range, a URI or a key file is malformed.
        Format,
        /// The stream needs something the archive cannot record (DRM, SAMPLE-AES).
        Unsupported,
        /// A load was answered with the wrong status, or a stop cut a download short.
        Http,
        /// A local file could not be written.
        FileSystem,
        /// The downloads would take the archive past its size limit.
        SizeLimit,
    };

    HlsError(Kind kind, const QString &message);
    /// A failure with a Chinese and an English message; what() holds the English one.
    HlsError(Kind kind, const QString &zh, const QString &en);

    [[nodiscard]] Kind kind() const { return kind_; }
    /// The English message (the only one for most failures).
    [[nodiscard]] QString message() const { return english_; }
    /// The Chinese message, or the English one when the failure has no Chinese text.
    [[nodiscard]] QString chinese() const { return chinese_; }

private:
    Kind kind_;
    QString chinese_;
    QString english_;
};
