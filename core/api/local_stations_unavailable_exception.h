#pragma once

#include "core/api/app_error.h"

/// Neither a location nor a country is known for the local-stations query.
class LocalStationsUnavailableException : public AppError {
public:
    [[nodiscard]] QString text() const override;
};
