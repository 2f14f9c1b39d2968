// An app that records one stream and waits to be killed: the recording tests kill it to leave
// what a crash leaves. Arguments: the recordings folder and the stream URL. Says "recording" on
// its standard output once the recording has begun.
#include "platform/process_ffmpeg_session_runner.h"
#include "recording/kit_mp3_encoding.h"
#include "recording/stream_recorder.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QUrl>

#include <cstdio>
#include <exception>

namespace {

QCoro::Task<> record(StreamRecorder &recorder, QString folder, QUrl url) {
    try {
        co_await recorder.start(folder, QStringLiteral("child-1"), QStringLiteral("Child station"),
                                url);
        std::puts("recording");
    } catch (const std::exception &error) {
        std::printf("failed: %s\n", error.what());
        QCoreApplication::exit(2);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        return 2;
    }
    ProcessFfmpegSessionRunner runner;
    StreamRecorder recorder(StreamRecorderSettings{
        .createClient = StreamRecorder::defaultClientFactory(),
        .startEncoder = KitMp3Encoding::starter(runner),
    });
    QCoro::Task<> task = record(recorder, arguments.at(1), QUrl(arguments.at(2)));
    return QCoreApplication::exec();
}
