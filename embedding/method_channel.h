#pragma once

#include "embedding/encodable_value.h"
#include "embedding/method_call.h"
#include "embedding/method_result.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>

class BinaryMessenger;

/// Method calls over one named channel of a messenger, encoded by StandardMethodCodec.
/// Channel objects are cheap: any number of them may name the same channel.
class MethodChannel {
public:
    /// Answers one call. It may also throw PlatformException (an error answer),
    /// MissingPluginException (not implemented) or any other exception (error "error").
    using MethodCallHandler = std::function<QCoro::Task<MethodResult>(MethodCall call)>;

    MethodChannel(BinaryMessenger *messenger, QString name);

    [[nodiscard]] const QString &name() const { return name_; }

    /// Calls `method` on the other side. Returns the success value; throws PlatformException
    /// for an error answer, MissingPluginException when nobody implements the method, and
    /// CodecException when the arguments cannot be encoded or the reply cannot be read.
    /// The channel object may be destroyed while the call is under way.
    QCoro::Task<EncodableValue> invokeMethod(const QString &method,
                                             EncodableValue arguments = {}) const;

    /// Installs the channel's handler, replacing any earlier one; nullptr removes it.
    void setMethodCallHandler(MethodCallHandler handler) const;

private:
    QPointer<BinaryMessenger> messenger_;
    QString name_;
};
