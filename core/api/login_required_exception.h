#pragma once

#include "core/api/app_error.h"

/// An edit of the account document while signed out.
class LoginRequiredException : public AppError {
public:
    [[nodiscard]] QString text() const override;
};
