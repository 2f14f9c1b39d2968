#pragma once

#include "core/api/app_error.h"

/// The session token could not be written to (`saving`) or read from the system keychain.
class CredentialStorageException : public AppError {
public:
    explicit CredentialStorageException(bool saving) : saving_(saving) {}

    [[nodiscard]] bool saving() const { return saving_; }
    [[nodiscard]] QString text() const override;

private:
    bool saving_;
};
