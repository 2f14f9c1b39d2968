#pragma once

#include "core/api/app_error.h"

/// The service rejected the session.
class SessionExpiredException : public AppError {
public:
    [[nodiscard]] QString text() const override;
};
