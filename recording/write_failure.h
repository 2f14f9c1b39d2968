#pragma once

#include <QString>

#include <exception>
#include <system_error>

/// Whether `code` says the file system has no room left (full, or over the user's quota).
[[nodiscard]] bool isNoSpace(const std::error_code &code);

/// Whether `failure` is a file-system failure for want of room.
[[nodiscard]] bool isNoSpaceFailure(const std::exception_ptr &failure);

/// Throws the FileSystemFailure of a refused write of `path`: in the app's words `zh` / `en`,
/// or, when the file system has no room left, "磁盘已满，录音已停止" / "The disk is full; the
/// recording stopped", so that the listener learns what to free.
[[noreturn]] void throwWriteFailure(const QString &zh, const QString &en, const QString &path,
                                    std::error_code code);

/// Whether the file system holding `path` has (almost) no room left for this process. For a
/// failure that came without its reason, such as FFmpeg's.
[[nodiscard]] bool hasNoRoomLeft(const QString &path);
