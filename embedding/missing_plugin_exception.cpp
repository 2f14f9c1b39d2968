/*
 * Formats the text of an unanswered call.
 */
#include "embedding/missing_plugin_exception.h"

MissingPluginException::MissingPluginException(const QString &message)
    : std::runtime_error(QStringLiteral("MissingPluginException(%1)").arg(message).toStdString()) {
}

// Delegates, so what() reads "MissingPluginException(No implementation found for method ready on
// channel quil/ios)", for example.
MissingPluginException::MissingPluginException(const QString &method, const QString &channel)
    : MissingPluginException(QStringLiteral("No implementation found for method %1 on channel %2")
                                 .arg(method, channel)) {
}
