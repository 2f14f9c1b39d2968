#include "platform/back_buffer_file_trimmer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace {

// What mpv may still read lies after the oldest audio held; a mark this much older than that
// leaves room for a packet written out of order and for the moment between two looks.
constexpr double kMarginSeconds = 30.0;
// Disk is given back in whole steps, not for every few kilobytes.
constexpr std::int64_t kStep = std::int64_t(1) << 20;
// A look every ten seconds over the longest buffer needs some 200; past this many, the newest
// mark takes the place of the one before, which only makes the trimming coarser.
constexpr std::size_t kMaxMarks = 512;

QByteArray linkTarget(const QByteArray &link) {
    QByteArray target(4096, '\0');
    const ssize_t length = ::readlink(link.constData(), target.data(), target.size());
    if (length <= 0 || length >= target.size()) {
        return {};
    }
    target.truncate(length);
    return target;
}

/// An open descriptor of its own, closed when it goes.
class OwnedFd {
public:
    explicit OwnedFd(int fd = -1) : fd_(fd) {}
    OwnedFd(OwnedFd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OwnedFd &operator=(OwnedFd &&other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    OwnedFd(const OwnedFd &) = delete;
    OwnedFd &operator=(const OwnedFd &) = delete;
    ~OwnedFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

/// mpv's file in `folder` whose size is nearest `fileBytes`, opened anew for writing: the
/// descriptor mpv holds may be closed and its number reused at any moment, ours may not. mpv
/// deletes the file as soon as it has opened it, so only its descriptor leads to it.
OwnedFd openCacheFile(const QString &folder, std::int64_t fileBytes) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty()) {
        return OwnedFd();
    }
    const QByteArray prefix = QFile::encodeName(canonical) + '/';
    OwnedFd best;
    std::int64_t bestDistance = -1;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::Files | QDir::System)) {
        const QByteArray link = QFile::encodeName(fds.filePath(name));
        const QByteArray target = linkTarget(link);
        if (!target.startsWith(prefix)) {
            continue;
        }
        OwnedFd file(::open(link.constData(), O_WRONLY | O_CLOEXEC));
        struct stat status {};
        // The number may have been reused between the two looks: ours must lead to the same.
        if (file.get() < 0 ||
            linkTarget("/proc/self/fd/" + QByteArray::number(file.get())) != target ||
            ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        const std::int64_t distance = std::llabs(std::int64_t(status.st_size) - fileBytes);
        if (bestDistance < 0 || distance < bestDistance) {
            best = std::move(file);
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

BackBufferFileTrimmer::BackBufferFileTrimmer(QString folder) : folder_(std::move(folder)) {
}

void BackBufferFileTrimmer::restart() {
    marks_.clear();
    freed_ = 0;
}

void BackBufferFileTrimmer::observe(double newest, double oldest, std::int64_t fileBytes) {
    if (unsupported_ || fileBytes <= 0) {
        return;
    }
    if (!marks_.empty() && fileBytes < marks_.back().fileBytes) {
        // Smaller than before: another file already.
        restart();
    }
    if (marks_.empty() || fileBytes > marks_.back().fileBytes) {
        if (marks_.size() >= kMaxMarks) {
            marks_.pop_back();
        }
        marks_.push_back({fileBytes, newest});
    }
    std::int64_t unread = 0;
    while (!marks_.empty() && marks_.front().newest < oldest - kMarginSeconds) {
        unread = marks_.front().fileBytes;
        marks_.pop_front();
    }
    unread -= unread % kStep;
    if (unread <= freed_) {
        return;
    }
    if (punch(unread, fileBytes)) {
        freed_ = unread;
    }
}

bool BackBufferFileTrimmer::punch(std::int64_t bytes, std::int64_t fileBytes) {
    const OwnedFd file = openCacheFile(folder_, fileBytes);
    if (file.get() < 0) {
        return false;
    }
    if (::fallocate(file.get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, freed_,
                    bytes - freed_) != 0) {
        // Some file systems cannot free part of a file; the file then grows as mpv writes it.
        unsupported_ = errno == EOPNOTSUPP || errno == ENOSYS;
        return false;
    }
    return true;
}
