#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

/// File access for the recordings folder, whose contents may come from elsewhere (a shared or
/// synced folder): a name there may be a link out of it, a FIFO, or a second name of a file
/// outside. These open only regular files, never follow a link, never wait on a FIFO, and
/// write only to a file no other name shares.
namespace ownfiles {

/// Opens `path` (open(2) `flags`, such as O_RDONLY or O_RDWR) without following a link and
/// without waiting, when it is a regular file; when `flags` allow writing, only when no other
/// name links to it. The descriptor, or -1; the caller closes it.
[[nodiscard]] int openRegular(const QString &path, int flags);

/// The whole regular file at `path` when it holds at most `limit` bytes; none otherwise.
[[nodiscard]] std::optional<QByteArray> readRegular(const QString &path, qint64 limit);

/// Writes `bytes` to a new file beside `path` and renames it to `path`, so that whatever was
/// there (a link included) is replaced rather than written through. False, with nothing
/// changed, when it cannot.
[[nodiscard]] bool replace(const QString &path, QByteArrayView bytes);

/// Whether `path` names a regular file with no other name (not a link, not a FIFO).
[[nodiscard]] bool isSoleRegular(const QString &path);

} // namespace ownfiles
