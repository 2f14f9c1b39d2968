/*
 * Tells a write refused for want of room from other failures, and words the exception to match.
 * The wording and the check of a caught exception both rest on the same test of the error code. A
 * separate query asks the file system itself, for callers that have no code.
 */
#include "recording/write_failure.h"

#include "platform/bilingual_text.h"

#include <QFile>

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace {

// Less than this is taken for a full file system: a write of the recorder's fails there.
constexpr unsigned long long kNoRoomBytes = 256ULL * 1024;

} // namespace

bool isNoSpace(const std::error_code &code) {
    // EDQUOT has no std::errc name, so an exhausted quota is compared by number in both
    // categories.
    return code == std::errc::no_space_on_device ||
           (code.category() == std::generic_category() && code.value() == EDQUOT) ||
           (code.category() == std::system_category() &&
            (code.value() == ENOSPC || code.value() == EDQUOT));
}

bool isNoSpaceFailure(const std::exception_ptr &failure) {
    try {
        // Rethrowing a null exception_ptr is undefined, so null answers false.
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const std::filesystem::filesystem_error &error) {
        return isNoSpace(error.code());
    } catch (...) {
    }
    return false;
}

void throwWriteFailure(const QString &zh, const QString &en, const QString &path,
                       std::error_code code) {
    if (isNoSpace(code)) {
        throw FileSystemFailure(QStringLiteral("磁盘已满，录音已停止"),
                                QStringLiteral("The disk is full; the recording stopped"), path,
                                code);
    }
    throw FileSystemFailure(zh, en, path, code);
}

bool hasNoRoomLeft(const QString &path) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0) {
        return false;
    }
    // The blocks kept for the superuser are open to it.
    const unsigned long long blocks = ::geteuid() == 0 ? info.f_bfree : info.f_bavail;
    // With 4096-byte units, 63 free blocks (258048 bytes) count as no room, 64 (262144) do not.
    return blocks * info.f_frsize < kNoRoomBytes;
}
