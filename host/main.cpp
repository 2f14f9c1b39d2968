// The Quillon program: one window that shows App.

#include "build_settings.h"
#include "embedding/app_load_error.h"
#include "host/main_window.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QMessageBox>

namespace {

// The build puts the program in bin/ and the App library in lib/ next to it.
QString appLibraryPath() {
    const QDir programDir(QCoreApplication::applicationDirPath());
    return QDir::cleanPath(programDir.filePath(QStringLiteral("../lib/App")));
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    QApplication::setApplicationVersion(QString::fromLatin1(kDisplayVersion));
    QApplication::setDesktopFileName(QStringLiteral("quillon"));
    QApplication::setQuitOnLastWindowClosed(true);

    MainWindow window(appLibraryPath());
    try {
        window.start();
    } catch (const AppLoadError &e) {
        QMessageBox::critical(nullptr, QStringLiteral("Quillon"), QString::fromUtf8(e.what()));
        return 1;
    }
    window.show();
    return QApplication::exec();
}
