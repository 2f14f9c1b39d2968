#pragma once

#include <QString>

#include <stdexcept>

/// Base of the app's own failures: each renders its text in the app language when shown, so a
/// text shown after a language change follows it.
class AppError : public std::runtime_error {
public:
    AppError() : std::runtime_error("app error") {}
    [[nodiscard]] virtual QString text() const = 0;
    [[nodiscard]] const char *what() const noexcept override;

private:
    mutable std::string what_;
};
