#pragma once

#include <QString>

#include <QtGlobal>

/// A real file system of `size` bytes mounted on `folder`, filled until only `room` bytes are
/// left, so that a write fails as on a full disk. Unmounted when it goes. Mounting needs root;
/// skipReason() says why there is none.
class SmallDisk {
public:
    SmallDisk(const QString &folder, qint64 size, qint64 room);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    /// Why no disk could be made (for QSKIP), or nullptr when it is mounted and filled.
    [[nodiscard]] const char *skipReason() const { return skipReason_; }
    /// Takes whatever room is left, so that the next write fails; false when it could not.
    bool fillUp();
    /// Gives the room back, as when the listener frees space; false when it could not.
    bool makeRoom();

private:
    QString folder_;
    bool mounted_ = false;
    const char *skipReason_ = nullptr;
};
