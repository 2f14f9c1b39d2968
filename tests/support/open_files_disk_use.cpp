/*
 * Adds up the sizes of this process's open files whose descriptor links point below a folder. An
 * unlinked file still counts, as its link keeps the old path with a suffix.
 */
#include "tests/support/open_files_disk_use.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

OpenFilesDiskUse openFilesDiskUse(const QString &folder) {
    // The closing slash keeps "/tmp/ab" from matching folder "/tmp/a".
    const QByteArray prefix = QFile::encodeName(QFileInfo(folder).canonicalFilePath()) + '/';
    OpenFilesDiskUse use;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::Files | QDir::System)) {
        const QByteArray link = QFile::encodeName(fds.filePath(name));
        QByteArray target(4096, '\0');
        const ssize_t length = ::readlink(link.constData(), target.data(), target.size());
        struct stat status {};
        if (length > 0 && target.left(length).startsWith(prefix) &&
            ::stat(link.constData(), &status) == 0) {
            use.size += status.st_size;
            // Linux counts st_blocks in 512-byte units, so 8 blocks are 4096 bytes.
            use.allocated += qint64(status.st_blocks) * 512;
        }
    }
    return use;
}
