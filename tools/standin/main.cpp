// quillon-standin: the local stand-in of the cloud service, for running the app without the
// internet and for tests that start it as a separate program.
#include "tools/standin/server/media_library.h"
#include "tools/standin/server/standin_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>

int main(int argc, char *argv[]) {
    // Block the stop signals before any thread starts, so that only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillon-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local stand-in of the Quillon cloud service, on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on; 0 picks a free one."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption dataDirOption(QStringLiteral("data-dir"),
                                           QStringLiteral("Folder of the generated media cache."),
                                           QStringLiteral("DIR"), MediaLibrary::defaultDataDir());
    const QCommandLineOption faultOption(
        QStringLiteral("fault"),
        QStringLiteral("A fault to inject from the start, as the JSON that POST /_faults takes. "
                       "May be repeated."),
        QStringLiteral("JSON"));
    parser.addOptions({portOption, dataDirOption, faultOption});
    parser.process(app);

    bool portOk = false;
    const int port = parser.value(portOption).toInt(&portOk);
    if (!portOk || port < 0 || port > 65535) {
        std::cerr << "quillon-standin: --port takes a number from 0 to 65535\n";
        return 2;
    }

    StandinServer server({port, parser.value(dataDirOption)});
    try {
        for (const QString &fault : parser.values(faultOption)) {
            server.injectFault(nlohmann::ordered_json::parse(fault.toStdString()));
        }
        std::cerr << "quillon-standin: preparing media in "
                  << parser.value(dataDirOption).toStdString() << std::endl;
        server.start();
    } catch (const std::exception &error) {
        std::cerr << "quillon-standin: " << error.what() << std::endl;
        return 1;
    }
    // Tests and scripts/run read this first line to learn the port.
    std::cout << "listening on " << server.origin() << std::endl;

    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
