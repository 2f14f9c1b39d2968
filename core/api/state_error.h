#pragma once

#include "core/api/app_error.h"

#include <QString>

/// A refusal because of the app's current state ("Play a station first."). The message is
/// picked in the app language when the refusal is raised.
class StateError : public AppError {
public:
    StateError(const QString &zh, const QString &en);

    [[nodiscard]] QString text() const override { return message_; }

private:
    QString message_;
};
