#include "base/errors/error_text.h"

#include "base/errors/app_errors.h"

QString errorText(const std::exception &failure) {
    if (const auto *appError = dynamic_cast<const AppError *>(&failure)) {
        return appError->text();
    }
    return QString::fromUtf8(failure.what());
}

QString errorText(const std::exception_ptr &failure) {
    try {
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}
