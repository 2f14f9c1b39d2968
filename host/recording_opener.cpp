/*
 * Answers "open" calls by checking a path and handing the file to a URL opener. open() turns the
 * argument into bytes, allowedFile() resolves both path and root and tests place, extension and
 * file type, and fileUrl() encodes the result. Each refusal becomes an error answer, and only the
 * resolved path goes on to the opener.
 */
#include "host/recording_opener.h"

#include "embedding/shared_names.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPointer>

#include <cstdlib>
#include <sys/stat.h>

namespace {

const QByteArray kRecordingsFolder = "recordings";

MethodResult invalidArgument() {
    return MethodResult::error(QStringLiteral("path"), QStringLiteral("无效路径"));
}

MethodResult refusedPath() {
    return MethodResult::error(QStringLiteral("path"), QStringLiteral("录音不存在或路径无效"));
}

std::optional<QByteArray> resolved(const QByteArray &path) {
    // A NUL would end the path early and name another file.
    if (path.isEmpty() || path.contains('\0')) {
        return std::nullopt;
    }
    // realpath() follows every link and fails when the file does not exist; its buffer comes from
    // malloc(), so it is freed here after the copy.
    char *real = ::realpath(path.constData(), nullptr);
    if (!real) {
        return std::nullopt;
    }
    QByteArray result(real);
    std::free(real);
    return result;
}

bool hasAudioExtension(const QByteArray &path) {
    // The last path part alone counts, so a dot in a folder name is no extension: "/a.mp3/song"
    // gives none, "/a/song.MP3" gives "mp3".
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0) {
        return false;
    }
    const QByteArray extension = name.mid(dot + 1).toLower();
    return extension == "mp3" || extension == "aac";
}

} // namespace

RecordingOpener::RecordingOpener(BinaryMessenger *messenger, QString documentsFolder,
                                 UrlOpener opener, QObject *parent)
    : QObject(parent), documentsFolder_(std::move(documentsFolder)), opener_(std::move(opener)),
      channel_(std::make_unique<MethodChannel>(messenger, sharednames::kRecordingsChannel)) {
    if (!opener_) {
        opener_ = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    }
    channel_->setMethodCallHandler([guard = QPointer(this)](MethodCall call) {
        // `self` and `request` are parameters because a coroutine keeps its parameters in its own
        // frame, while captures would stay in the closure, which may be gone when it runs.
        return [](QPointer<RecordingOpener> self, MethodCall request) -> QCoro::Task<MethodResult> {
            if (request.method != QLatin1String("open")) {
                co_return MethodResult::notImplemented();
            }
            if (!self) {
                co_return refusedPath();
            }
            co_return self->open(request.arguments);
        }(guard, std::move(call));
    });
}

RecordingOpener::~RecordingOpener() {
    channel_->setMethodCallHandler(nullptr);
}

std::optional<QByteArray> RecordingOpener::allowedFile(const QByteArray &path,
                                                       const QByteArray &recordingsRoot) {
    const std::optional<QByteArray> root = resolved(recordingsRoot);
    std::optional<QByteArray> file = resolved(path);
    // The added slash keeps sibling folders out: with root "/d/recordings",
    // "/d/recordings-old/a.mp3" does not match. The extension tested is that of a link's target,
    // not of the link.
    if (!root || !file || !file->startsWith(*root + '/') || !hasAudioExtension(*file)) {
        return std::nullopt;
    }
    // Only a file: a folder or a device that happens to carry the extension is not opened.
    struct stat status {};
    if (::stat(file->constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return file;
}

QUrl RecordingOpener::fileUrl(const QByteArray &path) {
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}

MethodResult RecordingOpener::open(const EncodableValue &argument) const {
    if (!argument.is_string()) {
        return invalidArgument();
    }
    // The text's bytes are the path's: file names are UTF-8 here.
    const QByteArray path = QByteArray::fromStdString(argument.get<std::string>());
    const QByteArray root = QFile::encodeName(documentsFolder_) + '/' + kRecordingsFolder;
    const std::optional<QByteArray> file = allowedFile(path, root);
    if (!file) {
        return refusedPath();
    }
    if (!opener_(fileUrl(*file))) {
        return MethodResult::error(QStringLiteral("no_player"),
                                   QStringLiteral("无法调用系统播放器"));
    }
    return MethodResult::success();
}
