#pragma once

#include <QString>
#include <QtGlobal>

/// What the files this process holds open under a folder take: the player's back buffer is an
/// unlinked file, so only its open descriptor still names it.
struct OpenFilesDiskUse {
    qint64 size = 0;      ///< as written
    qint64 allocated = 0; ///< taken on disk
};

[[nodiscard]] OpenFilesDiskUse openFilesDiskUse(const QString &folder);
