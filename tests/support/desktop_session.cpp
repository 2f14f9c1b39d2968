/*
 * Restarts the test program under dbus-run-session and xvfb-run by replacing the current process.
 * An environment variable carries the outcome across the restart: unset means not tried, "1" means
 * inside the new desktop, and "unavailable" means running without it.
 */
#include "tests/support/desktop_session.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <unistd.h>
#include <vector>

namespace {

const char *const kSessionVariable = "QUILLON_DESKTOP_SESSION";

} // namespace

namespace desktopsession {

void enter(int argc, char *argv[]) {
    // Either value ends the attempt here; without this check the restarted program would restart
    // itself for ever.
    if (!qEnvironmentVariableIsEmpty(kSessionVariable)) {
        return;
    }
    const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString display = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (!session.isEmpty() && !display.isEmpty()) {
        // This program again, with a bus and an X server that end with it.
        const QByteArray self =
            QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().toLocal8Bit();
        // Named locals, since the argument vector keeps raw pointers into them until execv.
        const QByteArray sessionPath = session.toLocal8Bit();
        const QByteArray displayPath = display.toLocal8Bit();
        std::vector<char *> arguments{const_cast<char *>(sessionPath.constData()),
                                      const_cast<char *>("--"),
                                      const_cast<char *>(displayPath.constData()),
                                      const_cast<char *>("--auto-servernum"),
                                      const_cast<char *>("--server-args=-screen 0 1280x800x24"),
                                      const_cast<char *>(self.constData())};
        for (int i = 1; i < argc; ++i) {
            arguments.push_back(argv[i]);
        }
        arguments.push_back(nullptr);
        qputenv(kSessionVariable, "1");
        qputenv("QT_QPA_PLATFORM", "xcb");
        // Keeps clients away from a Wayland session the developer may be running.
        qunsetenv("WAYLAND_DISPLAY");
        ::execv(sessionPath.constData(), arguments.data());
    }
    qputenv(kSessionVariable, "unavailable");
}

bool active() {
    return qgetenv(kSessionVariable) == "1";
}

} // namespace desktopsession
