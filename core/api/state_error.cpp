/*
 * Fixes the message at construction; a later language change leaves it alone.
 */
#include "core/api/state_error.h"

#include "core/l10n/l10n.h"

StateError::StateError(const QString &zh, const QString &en) : message_(l10n::appText(zh, en)) {
}
