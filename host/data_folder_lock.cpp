#include "host/data_folder_lock.h"

#include "host/host_text.h"

#include <QDir>
#include <QFileInfo>

DataFolderLock::DataFolderLock(const QString &folder)
    : path_(QDir(folder).filePath(kFileName)), lock_(path_) {
    // The program holds the lock for as long as it runs: only a holder that no longer runs
    // makes it stale, never its age.
    lock_.setStaleLockTime(0);
}

bool DataFolderLock::tryLock() {
    return lock_.tryLock(0);
}

qint64 DataFolderLock::holder() const {
    qint64 pid = 0;
    QString hostname;
    QString application;
    return lock_.getLockInfo(&pid, &hostname, &application) ? pid : 0;
}

QString DataFolderLock::refusalLine() const {
    const qint64 pid = holder();
    const QString process = pid > 0 ? QStringLiteral(" (process %1)").arg(pid) : QString();
    return QStringLiteral("Quillon is already running for this user in another session%1; its "
                          "data folder %2 is in use, so this copy ends.")
        .arg(process, QDir::toNativeSeparators(QFileInfo(path_).absolutePath()));
}

QString DataFolderLock::refusalText() {
    return hostText("澄铃已在此用户的另一个会话或显示器上运行。请先在那里将其关闭，再在此处打开。",
                    "Quillon is already running for this user in another session or on another "
                    "display. Close it there before you open it here.");
}
