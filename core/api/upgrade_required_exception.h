#pragma once

#include "core/api/app_error.h"

/// The service refuses this client version.
class UpgradeRequiredException : public AppError {
public:
    [[nodiscard]] QString text() const override;
};
