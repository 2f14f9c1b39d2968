#include "recording/stream_recorder.h"

#include <stdexcept>

StreamRecorder::StreamRecorder(std::function<void()> onChanged, QObject *parent)
    : QObject(parent), onChanged_(std::move(onChanged)) {
}

void StreamRecorder::clearLastRecording() {
    lastRecording_.reset();
}

void StreamRecorder::setProxy(std::optional<QUrl> proxy) {
    proxy_ = std::move(proxy);
}

// The recording paths (direct copy, HLS archive) are not built yet; refusing keeps a start
// from looking like a recording that runs.
QCoro::Task<> StreamRecorder::start(QString, QString, QString, QUrl) {
    throw std::logic_error("Recording is not available in this build");
    co_return;
}

QCoro::Task<std::optional<RecordingInfo>> StreamRecorder::stop(QString) {
    co_return std::nullopt;
}

QCoro::Task<> StreamRecorder::close() {
    co_await stop(QStringLiteral("app_closed"));
}
