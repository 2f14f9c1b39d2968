/*
 * Mounts a tmpfs of a fixed size and uses up its space with one file, "filler". fillUp() lengthens
 * that file until a write fails, and makeRoom() deletes it.
 */
#include "tests/recording/support/small_disk.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>

SmallDisk::SmallDisk(const QString &folder, qint64 size, qint64 room) : folder_(folder) {
    if (::geteuid() != 0) {
        skipReason_ = "mounting a small file system needs root";
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(size);
    if (!QDir().mkpath(folder) || ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs",
                                          MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        skipReason_ = "no tmpfs can be mounted here";
        return;
    }
    mounted_ = true;
    // With a size of 1000000 and a room of 200000 the filler takes 800000 bytes. If filling fails,
    // mounted_ stays set so that the destructor still unmounts.
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly) || filler.write(QByteArray(size - room, 'x')) <= 0) {
        skipReason_ = "the small file system could not be filled";
    }
}

SmallDisk::~SmallDisk() {
    if (mounted_) {
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }
}

bool SmallDisk::fillUp() {
    if (!mounted_) {
        return false;
    }
    // O_CREAT lets this work after makeRoom() has removed the filler.
    const int fd = ::open(QFile::encodeName(folder_ + QStringLiteral("/filler")).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const QByteArray block(4096, 'x');
    while (::write(fd, block.constData(), static_cast<size_t>(block.size())) > 0) {
    }
    // errno is read before close(), which could change it; an error other than a full disk counts
    // as failure.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

bool SmallDisk::makeRoom() {
    return mounted_ && QFile::remove(folder_ + QStringLiteral("/filler"));
}
