/*
 * Opens, reads and replaces files by path while refusing links, FIFOs and other special files.
 * Reading goes through openRegular(), which judges the opened descriptor; replace() never opens
 * the target, but fills a new file and renames it into place.
 */
#include "recording/own_files.h"

#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ownfiles {

namespace {

QByteArray native(const QString &path) {
    return QFile::encodeName(path);
}

bool writeAll(int fd, QByteArrayView bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote =
            ::write(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        // An interrupted call wrote nothing and is repeated; a count of 0 is a failure, or the
        // loop could spin forever. A short write goes on at its end: 6 of 10 bytes taken leaves 4
        // from offset 6.
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += wrote;
    }
    return true;
}

} // namespace

int openRegular(const QString &path, int flags) {
    // The flags must not hold O_CREAT, as no mode is passed, nor O_TRUNC, which would empty the
    // file before the checks below.
    const int fd = ::open(native(path).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    // O_RDONLY is 0 on Linux and cannot be tested as a bit, hence the mask.
    const bool writing = (flags & O_ACCMODE) != O_RDONLY;
    // fstat looks at the file actually opened, so a path swapped in the meantime makes no
    // difference.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (writing && info.st_nlink != 1)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<QByteArray> readRegular(const QString &path, qint64 limit) {
    const int fd = openRegular(path, O_RDONLY);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<QByteArray> bytes;
    QFile file;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        // One byte more than allowed tells a file of exactly limit bytes from a longer one.
        QByteArray text = file.read(limit + 1);
        if (text.size() <= limit && file.error() == QFileDevice::NoError) {
            bytes = std::move(text);
        }
    }
    ::close(fd);
    return bytes;
}

bool replace(const QString &path, QByteArrayView bytes) {
    const QByteArray target = native(path);
    // In the same folder, so the rename stays within one file system and swaps the name in one
    // step.
    const QByteArray temporary =
        target + ".tmp-" + QByteArray::number(QRandomGenerator::system()->generate(), 16);
    const int fd =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    // Synced before the rename, so that a crash does not leave the final name on content that
    // never reached the disk.
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

bool isSoleRegular(const QString &path) {
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_nlink == 1;
}

} // namespace ownfiles
