/*
 * Keeps the rendered text in a member, so the returned pointer outlives the call, until what()
 * runs again.
 */
#include "core/api/app_error.h"

const char *AppError::what() const noexcept {
    what_ = text().toStdString();
    return what_.c_str();
}
