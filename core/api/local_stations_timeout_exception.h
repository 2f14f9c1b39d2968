#pragma once

#include "core/api/app_error.h"

/// The local-stations query took too long; the previous list stays.
class LocalStationsTimeoutException : public AppError {
public:
    [[nodiscard]] QString text() const override;
};
