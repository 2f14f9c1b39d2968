#pragma once

#include "embedding/method_channel.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class BinaryMessenger;

/// The host's end of channel "lumetide/recordings": "open" hands a saved recording to the
/// desktop's default application for its type. Only an MP3 or AAC file that lies inside the
/// recordings folder once every symbolic link is resolved is opened, and it is opened by its
/// resolved path.
class RecordingOpener : public QObject {
    Q_OBJECT

public:
    /// Opens a file URL with the desktop's default application; false when it could not.
    using UrlOpener = std::function<bool(const QUrl &url)>;

    /// `documentsFolder` holds the "recordings" folder. `opener` is the desktop's by default.
    RecordingOpener(BinaryMessenger *messenger, QString documentsFolder, UrlOpener opener = {},
                    QObject *parent = nullptr);
    ~RecordingOpener() override;

    /// The resolved path of `path` (bytes as the file system names them) when it is an MP3 or
    /// AAC file inside `recordingsRoot`, both compared with every link resolved; else nothing.
    [[nodiscard]] static std::optional<QByteArray> allowedFile(const QByteArray &path,
                                                               const QByteArray &recordingsRoot);
    /// A file URL that keeps every byte of `path`, also ones that are no UTF-8.
    [[nodiscard]] static QUrl fileUrl(const QByteArray &path);

private:
    MethodResult open(const EncodableValue &argument) const;

    QString documentsFolder_;
    UrlOpener opener_;
    std::unique_ptr<MethodChannel> channel_;
};
