/*
 * Keeps both wordings and chooses between them at each text() call, not at construction.
 */
#include "recording/recording_error.h"

#include "base/l10n/l10n.h"

#include <utility>

RecordingError::RecordingError(Kind kind, QString zh, QString en)
    : kind_(kind), zh_(std::move(zh)), en_(std::move(en)) {
}

QString RecordingError::text() const {
    return l10n::appText(zh_, en_);
}
