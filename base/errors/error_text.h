#pragma once

#include <QString>

#include <exception>

/// The text a snack bar or the banner shows for any caught failure: an AppError, and a failure
/// whose message the app wrote itself (BilingualText), render in the app language; anything
/// else shows its message.
[[nodiscard]] QString errorText(const std::exception_ptr &failure);
[[nodiscard]] QString errorText(const std::exception &failure);
