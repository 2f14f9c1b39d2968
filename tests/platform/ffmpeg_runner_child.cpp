// Runs one long FFmpeg run through ProcessFfmpegSessionRunner and waits to be killed; says
// "running" on its standard output once the run has started.
#include "platform/process_ffmpeg_session_runner.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ProcessFfmpegSessionRunner runner;
    // Reads in real time, so it runs for ten minutes unless something ends it.
    runner.executeAsync({QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                         QStringLiteral("-re"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                         QStringLiteral("-i"), QStringLiteral("sine=duration=600"),
                         QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
                        [](FfmpegSession) { QCoreApplication::exit(1); }, {});
    std::puts("running");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
