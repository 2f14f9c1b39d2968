#pragma once

#include <QString>

/// The recordings folder in `documents`, the application documents folder: where the recorder
/// writes and the recording library lists (the host opens only files inside it).
[[nodiscard]] QString recordingsFolder(const QString &documents);
