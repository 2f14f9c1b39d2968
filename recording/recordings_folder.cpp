/*
 * Builds the recordings folder's path as plain text, without touching the disk.
 */
#include "recording/recordings_folder.h"

QString recordingsFolder(const QString &documents) {
    return documents + QStringLiteral("/recordings");
}
