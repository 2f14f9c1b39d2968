/*
 * Turns method calls into byte messages and back. invokeMethod() encodes a call, awaits the
 * messenger's reply and returns the value or throws what the answer stands for. On the receiving
 * side the installed handler runs through dispatch(), which decodes the call and encodes the
 * result, and answer(), which maps exceptions to results.
 */
#include "embedding/method_channel.h"

#include "embedding/binary_messenger.h"
#include "embedding/codec_exception.h"
#include "embedding/missing_plugin_exception.h"
#include "embedding/platform_exception.h"
#include "embedding/standard_method_codec.h"

#include <exception>

namespace {

// Code of the error answer for a handler failure that is not a PlatformException, and for a
// call whose bytes could not be read.
const QString kHandlerFailedCode = QStringLiteral("error");
const QString kMalformedCallCode = QStringLiteral("malformed_call");

// Maps a handler's exceptions to answers, the specific types before std::exception, which would
// otherwise catch them too. A handler that throws PlatformException with code "busy" thus makes
// the caller's invokeMethod() throw one with code "busy".
QCoro::Task<MethodResult> answer(MethodChannel::MethodCallHandler handler, MethodCall call) {
    try {
        co_return co_await handler(std::move(call));
    } catch (const PlatformException &e) {
        co_return MethodResult::error(e.code(), e.message(), e.details());
    } catch (const MissingPluginException &) {
        co_return MethodResult::notImplemented();
    } catch (const std::exception &e) {
        co_return MethodResult::error(kHandlerFailedCode, QString::fromUtf8(e.what()));
    }
}

QCoro::Task<QByteArray> dispatch(MethodChannel::MethodCallHandler handler, QByteArray message) {
    MethodCall call;
    try {
        // Only decoding is guarded here, so a malformed call is answered without running the
        // handler, and a CodecException thrown by the handler is not mistaken for one.
        call = StandardMethodCodec::decodeMethodCall(message);
    } catch (const CodecException &e) {
        co_return StandardMethodCodec::encodeReply(
            MethodResult::error(kMalformedCallCode, QString::fromUtf8(e.what())));
    }
    const MethodResult result = co_await answer(std::move(handler), std::move(call));
    try {
        co_return StandardMethodCodec::encodeReply(result);
    } catch (const CodecException &e) {
        // A handler's value that has no encoding must not reach the caller as "no answer".
        co_return StandardMethodCodec::encodeReply(
            MethodResult::error(kHandlerFailedCode, QString::fromUtf8(e.what())));
    }
}

} // namespace

MethodChannel::MethodChannel(BinaryMessenger *messenger, QString name)
    : messenger_(messenger), name_(std::move(name)) {
}

QCoro::Task<EncodableValue> MethodChannel::invokeMethod(const QString &method,
                                                        EncodableValue arguments) const {
    // Everything this needs after the send is copied first: the channel may be gone by then.
    const QString channel = name_;
    // A reference parameter stays a reference in the coroutine's frame, so the caller's string may
    // be gone after the wait.
    const QString methodName = method; // NOLINT(performance-unnecessary-copy-initialization)
    const QPointer<BinaryMessenger> messenger = messenger_;
    if (!messenger) {
        throw MissingPluginException(methodName, channel);
    }
    // Arguments that cannot be encoded throw here, before anything is sent; the caller sees the
    // exception when it awaits the task.
    const QByteArray request =
        StandardMethodCodec::encodeMethodCall(MethodCall{methodName, std::move(arguments)});
    const QByteArray reply = co_await messenger->send(channel, request);
    MethodResult result = StandardMethodCodec::decodeReply(reply);
    // Only Success leaves the switch; the other kinds throw, so the value is returned for a
    // success alone.
    switch (result.kind()) {
    case MethodResult::Kind::Success:
        break;
    case MethodResult::Kind::Error:
        throw PlatformException(result.errorCode(), result.errorMessage(), result.errorDetails());
    case MethodResult::Kind::NotImplemented:
        throw MissingPluginException(methodName, channel);
    }
    co_return result.value();
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
    if (!messenger_) {
        return;
    }
    if (!handler) {
        messenger_->setMessageHandler(name_, nullptr);
        return;
    }
    // The lambda is no coroutine itself: it passes a copy of the handler to dispatch(), whose
    // frame owns it. A call under way therefore survives the replacement of this lambda.
    messenger_->setMessageHandler(name_, [handler = std::move(handler)](QByteArray message) {
        return dispatch(handler, std::move(message));
    });
}
