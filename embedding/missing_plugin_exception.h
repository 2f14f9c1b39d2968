#pragma once

#include <QString>

#include <stdexcept>

/// A method call that nobody answered: the channel has no handler, or its handler does not
/// implement the method. A method-call handler may also throw it to answer "not implemented".
class MissingPluginException : public std::runtime_error {
public:
    explicit MissingPluginException(const QString &message);
    MissingPluginException(const QString &method, const QString &channel);
};
