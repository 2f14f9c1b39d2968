/*
 * Picks the wording for a caught failure. The exception_ptr overload rethrows to get the object
 * back and passes it to the std::exception overload, which tries the app's own types first and
 * falls back to what().
 */
#include "base/errors/error_text.h"

#include "base/errors/app_errors.h"
#include "base/l10n/l10n.h"
#include "platform/bilingual_text.h"

QString errorText(const std::exception &failure) {
    // Tested first, so a failure that is an AppError uses its own text() even if it also matches a
    // later test.
    if (const auto *appError = dynamic_cast<const AppError *>(&failure)) {
        return appError->text();
    }
    // A BilingualText with an empty Chinese message has no pair to choose from, so it falls
    // through to what().
    if (const auto *own = dynamic_cast<const BilingualText *>(&failure);
        own && !own->chinese().isEmpty()) {
        return l10n::appText(own->chinese(), own->english());
    }
    // The bytes of what() are read as UTF-8, the encoding AppError and CatalogFormatError also
    // write.
    return QString::fromUtf8(failure.what());
}

QString errorText(const std::exception_ptr &failure) {
    try {
        // Rethrowing a null exception_ptr is undefined, so null skips the throw. It then ends at
        // "Unknown error", as does a thrown object not derived from std::exception, which the
        // empty handler below swallows.
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
    }
    return l10n::appText(QStringLiteral("未知错误"), QStringLiteral("Unknown error"));
}
