/*
 * Keeps a failure's text in two languages; a single message fills both.
 */
#include "platform/hls/hls_error.h"

HlsError::HlsError(Kind kind, const QString &message) : HlsError(kind, message, message) {
}

HlsError::HlsError(Kind kind, const QString &zh, const QString &en)
    : std::runtime_error(en.toStdString()), kind_(kind), chinese_(zh), english_(en) {
}
