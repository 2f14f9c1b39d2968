#pragma once

#include <QLockFile>
#include <QString>

/// One program per data folder: a lock file beside the preferences, the account document and
/// the alarm jobs. The bus guard (SingleInstance) sees only a program on its own session bus;
/// this lock also stops a copy that runs on another bus or without one. A lock left by a
/// program that ended without releasing it (a crash, a kill) is taken over: the lock file names
/// its process, and a process that no longer runs holds nothing. The lock is released when the
/// object goes.
class DataFolderLock {
public:
    static inline const QString kFileName = QStringLiteral("instance.lock");

    /// The lock of `folder`, which must exist; not taken yet.
    explicit DataFolderLock(const QString &folder);
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    /// Takes the lock at once, without waiting; false when a program that still runs holds it.
    /// A refusal writes nothing.
    [[nodiscard]] bool tryLock();

    /// After a refusal: the process that holds the lock, as its lock file names it; 0 when
    /// unknown.
    [[nodiscard]] qint64 holder() const;
    [[nodiscard]] const QString &filePath() const { return path_; }

    /// The line the program writes on its error output when the lock is held elsewhere.
    [[nodiscard]] QString refusalLine() const;
    /// The same for the dialog, in the desktop's language.
    [[nodiscard]] static QString refusalText();

private:
    QString path_;
    QLockFile lock_;
};
