// The Quillon program: one window that shows App.

#include "build_settings.h"
#include "embedding/app_load_error.h"
#include "host/data_folder_lock.h"
#include "host/host_setup.h"
#include "host/main_window.h"
#include "host/quit_signals.h"
#include "host/single_instance.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>

#include <cstdio>
#include <cstring>

namespace {

// The build puts the program in bin/ and the App library in lib/ next to it; an installed
// program finds it in its private folder, which the installation names.
QString appLibraryPath() {
    const QDir programDir(QCoreApplication::applicationDirPath());
#ifdef QUILLON_PRIVATE_LIBDIR
    QString installed = QDir::cleanPath(
        programDir.filePath(QStringLiteral("../" QUILLON_PRIVATE_LIBDIR "/libApp.so")));
    if (QFileInfo::exists(installed)) {
        return installed;
    }
#endif
    return QDir::cleanPath(programDir.filePath(QStringLiteral("../lib/App")));
}

// Answered before anything connects to a display, so they work anywhere.
bool answeredAlone(int argc, char *argv[]) {
    if (argc != 2) {
        return false;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("Quillon %s\n", kDisplayVersion);
        return true;
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        // The same options as the manual page, quillon.1.
        std::fputs(
            "Usage: Quillon [option...]\n"
            "Internet radio player with recording and alarms. A second start hands its launch\n"
            "arguments over to the running Quillon and ends. A start from the launcher or the\n"
            "command line brings the running window to the front; a start with the launch\n"
            "arguments of an alarm or a scheduled recording leaves the window where it is.\n"
            "\n"
            "Options:\n"
            "  --help       Show the options and end.\n"
            "  --version    Show the version and end.\n"
            "\n"
            "Launch arguments (the timers of alarms and scheduled recordings start the program\n"
            "with these):\n"
            "  --quil-alarm-station ID --quil-alarm-at MS\n"
            "               Play the alarm of station ID planned for MS (milliseconds since\n"
            "               1970), when the start comes at most a minute early or less than\n"
            "               two minutes late.\n"
            "  --quil-record-schedule ID --quil-record-at MS\n"
            "               Start the scheduled recording ID planned for MS.\n"
            "\n"
            "Qt's own options, such as -platform NAME and -style NAME, work as in every Qt\n"
            "program.\n",
            stdout);
        return true;
    }
    return false;
}

// Where nobody could answer a dialog (tests, a session without a screen), none is shown.
bool hasDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace

int main(int argc, char *argv[]) {
    if (answeredAlone(argc, argv)) {
        return 0;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    QApplication::setApplicationVersion(QString::fromLatin1(kDisplayVersion));
    QApplication::setDesktopFileName(QStringLiteral("quillon"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("quillon"), QIcon(QStringLiteral(":/quillon/icon.svg"))));
    // Closing the window quits too, but through the window's own quit(), which waits for App.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance(QDBusConnection::sessionBus());
    switch (instance.claim(QCoreApplication::arguments())) {
    case SingleInstance::Role::HandedOver:
        return 0;
    case SingleInstance::Role::HandOverFailed:
        std::fprintf(stderr, "Quillon is already running but does not answer.\n");
        return 1;
    case SingleInstance::Role::First:
    case SingleInstance::Role::Alone:
        break;
    }

    // The bus guard sees only a program on its own bus; one on another bus, or one without a
    // bus, shares the same files all the same.
    HostSetup setup = HostSetup::system(appLibraryPath());
    DataFolderLock dataLock(setup.directories.applicationSupport);
    if (!dataLock.tryLock()) {
        std::fprintf(stderr, "%s\n", qPrintable(dataLock.refusalLine()));
        if (hasDisplay()) {
            QMessageBox::warning(nullptr, QStringLiteral("Quillon"), DataFolderLock::refusalText());
        }
        return 1;
    }

    // From here on a signal that ends the session or the service ends the program the way its
    // Quit does; before it, nothing had been written that a kill could cut.
    QuitSignals quitSignals;
    MainWindow window(std::move(setup));
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &window, &MainWindow::quit);
    QObject::connect(&window, &MainWindow::readyToExit, &application, &QCoreApplication::quit);
    try {
        window.start(QCoreApplication::arguments());
    } catch (const AppLoadError &e) {
        QMessageBox::critical(nullptr, QStringLiteral("Quillon"), QString::fromUtf8(e.what()));
        return 1;
    }
    QObject::connect(&instance, &SingleInstance::launched, &window, &MainWindow::handleLaunch);
    window.show();
    return QApplication::exec();
}
