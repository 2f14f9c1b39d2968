#pragma once

#include "base/errors/app_errors.h"

/// Another device changed the account document while this one held local changes; raised
/// while the conflict waits for the user to choose a version.
class SyncConflict : public AppError {
public:
    [[nodiscard]] QString text() const override;
};
