/*
 * Sends method calls through MethodChannel and BinaryMessenger and checks what comes back to the
 * caller. A call is encoded, queued on the messenger, decoded for the handler set under the
 * channel's name, and answered by a queued reply. The tests cover values, failures, missing
 * handlers, ordering, and objects that go away while a call is under way. Each test body is a
 * coroutine driven by runCoroutine, because handlers and replies need a running event loop.
 */
#include "embedding/binary_messenger.h"
#include "embedding/codec_exception.h"
#include "embedding/method_channel.h"
#include "embedding/missing_plugin_exception.h"
#include "embedding/platform_exception.h"
#include "embedding/standard_method_codec.h"
#include "tests/support/coro_test.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTest>

#include <limits>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// The expected text in unansweredCallsThrowMissingPlugin spells this name out, so the two have to
// change together.
const QString kChannel = QStringLiteral("test/channel");

// Builds one map that holds each kind of value the channel should carry, including pairs that are
// easy to mix up: 1, 1.0 and "1" in one list, a whole number stored as a real, and both ends of
// the int64 range.
EncodableValue everyKind() {
    EncodableValue value = EncodableValue::object();
    value["null"] = nullptr;
    value["yes"] = true;
    value["min"] = std::numeric_limits<std::int64_t>::min();
    value["max"] = std::numeric_limits<std::int64_t>::max();
    value["real"] = 2.0;
    value["text"] = "澄铃 🎵";
    value["list"] = EncodableValue::array({1, 1.0, "1"});
    value["map"] = EncodableValue::object({{"z", 1}, {"a", 2}});
    return value;
}

// Takes the call by value, so the coroutine owns the arguments and may move them into the answer.
QCoro::Task<MethodResult> echo(MethodCall call) {
    co_return MethodResult::success(std::move(call.arguments));
}

// The ways in which the handler of failuresReachTheCaller can fail: by returning an error, by
// throwing the channel's own exception, or by throwing an unrelated one.
enum class Failure { ErrorAnswer, ThrownPlatformException, ThrownOtherException };

} // namespace

class TestMethodChannel : public QObject {
    Q_OBJECT

private slots:
    void valuesCrossTheChannel() {
        runCoroutine([]() -> QCoro::Task<> {
            BinaryMessenger messenger;
            MethodChannel channel(&messenger, kChannel);
            channel.setMethodCallHandler(echo);
            const EncodableValue value = everyKind();
            const EncodableValue answer =
                co_await channel.invokeMethod(QStringLiteral("echo"), value);
            CO_COMPARE(answer.dump(), value.dump());
            // dump() prints 9223372036854775807 alike for signed and unsigned integers, so the
            // kind is checked on its own. Both conditions are needed, because is_number_integer()
            // is also true for unsigned values.
            CO_VERIFY(answer["max"].is_number_integer() && !answer["max"].is_number_unsigned());
            CO_VERIFY(answer["real"].is_number_float());
        }());
    }

    // The host and App both answer on "quil/ios", each for the other side's calls.
    void pairedEndsAnswerEachOther() {
        runCoroutine([]() -> QCoro::Task<> {
            BinaryMessenger hostEnd;
            BinaryMessenger appEnd;
            // After pairing, what is sent on one end is handled on the other.
            BinaryMessenger::pair(hostEnd, appEnd);
            const MethodChannel host(&hostEnd, kChannel);
            const MethodChannel app(&appEnd, kChannel);
            host.setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
                co_return MethodResult::success("host");
            });
            app.setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
                co_return MethodResult::success("app");
            });
            // Both ends have a handler under the same channel name. If a message were handled on
            // the end that sent it, the two answers would come back swapped.
            const EncodableValue fromHost = co_await app.invokeMethod(QStringLiteral("ready"));
            const EncodableValue fromApp = co_await host.invokeMethod(QStringLiteral("commands"));
            CO_COMPARE(fromHost.dump(), std::string(R"("host")"));
            CO_COMPARE(fromApp.dump(), std::string(R"("app")"));
        }());
    }

    void sendToAGonePeerGetsNoAnswer() {
        runCoroutine([]() -> QCoro::Task<> {
            BinaryMessenger appEnd;
            {
                // The host end is destroyed at the closing brace while the App end lives on. A
                // later send from the App end has to notice this and report a missing plugin
                // instead of waiting forever.
                BinaryMessenger hostEnd;
                BinaryMessenger::pair(hostEnd, appEnd);
            }
            bool missing = false;
            try {
                // The temporary channel lives until the whole expression is finished, so it
                // outlasts the wait.
                co_await MethodChannel(&appEnd, kChannel).invokeMethod(QStringLiteral("ready"));
            } catch (const MissingPluginException &) {
                missing = true;
            }
            CO_VERIFY(missing);
        }());
    }

    void handlerSeesMethodAndArguments() {
        runCoroutine([]() -> QCoro::Task<> {
            BinaryMessenger messenger;
            MethodChannel host(&messenger, kChannel);
            host.setMethodCallHandler([](MethodCall call) -> QCoro::Task<MethodResult> {
                // Joins the method and its argument into one string, so a single comparison shows
                // that both arrived.
                co_return MethodResult::success(
                    (call.method + QLatin1Char(':') +
                     QString::fromStdString(call.arguments.get<std::string>()))
                        .toStdString());
            });
            // A second channel object with the same name reaches the same handler.
            const MethodChannel app(&messenger, kChannel);
            const EncodableValue answer =
                co_await app.invokeMethod(QStringLiteral("readSessionToken"), "radio-token-x");
            CO_COMPARE(answer.get<std::string>(), std::string("readSessionToken:radio-token-x"));
        }());
    }

    // The details column holds dump() text: the number -50 becomes "-50", and an error without
    // details gives "null".
    void failuresReachTheCaller_data() {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("details");
        QTest::newRow("error answer") << Failure::ErrorAnswer << "keychain_unavailable"
                                      << "Saved login unavailable"
                                      << "-50";
        QTest::newRow("thrown platform exception") << Failure::ThrownPlatformException << "keychain"
                                                   << "Invalid credential key"
                                                   << "null";
        // An exception that is not a PlatformException still reaches the caller as one: its code
        // is "error" and its message is the what() text.
        QTest::newRow("thrown other exception") << Failure::ThrownOtherException << "error"
                                                << "disk on fire"
                                                << "null";
    }

    void failuresReachTheCaller() {
        QFETCH(Failure, failure);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, details);
        runCoroutine([&]() -> QCoro::Task<> {
            BinaryMessenger messenger;
            MethodChannel channel(&messenger, kChannel);
            channel.setMethodCallHandler([failure](MethodCall) -> QCoro::Task<MethodResult> {
                switch (failure) {
                case Failure::ErrorAnswer:
                    co_return MethodResult::error(QStringLiteral("keychain_unavailable"),
                                                  QStringLiteral("Saved login unavailable"), -50);
                case Failure::ThrownPlatformException:
                    throw PlatformException(QStringLiteral("keychain"),
                                            QStringLiteral("Invalid credential key"));
                case Failure::ThrownOtherException:
                    throw std::runtime_error("disk on fire");
                }
                // The cases above all leave the coroutine. This line gives the end of the body a
                // result, since running off the end of a coroutine that returns a value is
                // undefined behaviour.
                co_return MethodResult();
            });
            // Stays empty if nothing is thrown, so a call that wrongly succeeds fails the
            // has_value() check before anything is read from it.
            std::optional<PlatformException> caught;
            try {
                co_await channel.invokeMethod(QStringLiteral("readSessionToken"));
            } catch (const PlatformException &e) {
                caught = e;
            }
            CO_VERIFY(caught.has_value());
            CO_COMPARE(caught->code(), code);
            CO_COMPARE(caught->message(), message);
            CO_COMPARE(QString::fromStdString(caught->details().dump()), details);
            // The what() text holds only the code and the message; for the first row it is
            // "PlatformException(keychain_unavailable, Saved login unavailable)", without the -50.
            CO_COMPARE(QString::fromUtf8(caught->what()),
                       QStringLiteral("PlatformException(%1, %2)").arg(code, message));
        }());
    }

    // Whatever the reason for the missing answer, the caller should see the same exception with
    // the same text.
    void unansweredCallsThrowMissingPlugin_data() {
        QTest::addColumn<QString>("situation");
        QTest::newRow("no handler") << "none";
        QTest::newRow("handler removed") << "removed";
        QTest::newRow("not implemented") << "notImplemented";
        QTest::newRow("thrown missing plugin") << "thrown";
    }

    void unansweredCallsThrowMissingPlugin() {
        QFETCH(QString, situation);
        runCoroutine([&]() -> QCoro::Task<> {
            BinaryMessenger messenger;
            MethodChannel channel(&messenger, kChannel);
            // The "none" situation matches no branch and leaves the channel as it was created,
            // without a handler.
            if (situation == QLatin1String("removed")) {
                channel.setMethodCallHandler(echo);
                // Setting a null handler removes the one set just before, so the call must not
                // reach echo.
                channel.setMethodCallHandler(nullptr);
            } else if (situation == QLatin1String("notImplemented")) {
                channel.setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
                    co_return MethodResult::notImplemented();
                });
            } else if (situation == QLatin1String("thrown")) {
                channel.setMethodCallHandler([](MethodCall call) -> QCoro::Task<MethodResult> {
                    throw MissingPluginException(call.method, kChannel);
                    // Never reached, but its co_return is what makes the lambda a coroutine.
                    // Without it the exception would be thrown straight out of the handler call
                    // and not through the returned task.
                    co_return MethodResult();
                });
            }
            QString text;
            try {
                co_await channel.invokeMethod(QStringLiteral("stop"));
            } catch (const MissingPluginException &e) {
                text = QString::fromUtf8(e.what());
            }
            // The text names both the method and the channel, so both have to be known wherever
            // the exception is made.
            CO_COMPARE(text, QStringLiteral("MissingPluginException(No implementation found for "
                                            "method stop on channel test/channel)"));
        }());
    }

    // The handler runs from the event loop, never inside invokeMethod, and the reply comes back
    // from the event loop too, after work the handler queued before answering.
    void deliveryAndReplyAreQueued() {
        runCoroutine([]() -> QCoro::Task<> {
            BinaryMessenger messenger;
            MethodChannel channel(&messenger, kChannel);
            // True only while invokeMethod itself is running. The handler copies it, which later
            // shows whether it was called from inside that function.
            bool insideInvoke = false;
            bool handlerRan = false;
            bool handlerRanInsideInvoke = false;
            bool queuedByHandlerRan = false;
            channel.setMethodCallHandler([&](MethodCall) -> QCoro::Task<MethodResult> {
                handlerRan = true;
                handlerRanInsideInvoke = insideInvoke;
                // Posted before the handler answers. Qt delivers events of equal priority in the
                // order they were posted, so a queued reply arrives after this one, while a direct
                // reply would overtake it.
                QMetaObject::invokeMethod(
                    &messenger, [&] { queuedByHandlerRan = true; }, Qt::QueuedConnection);
                co_return MethodResult::success(1);
            });
            insideInvoke = true;
            // A QCoro task starts running as soon as it is called, so the message is already sent
            // here although nothing has been awaited. The handler still must not have run, which
            // the check below confirms.
            auto call = channel.invokeMethod(QStringLiteral("ready"));
            insideInvoke = false;
            CO_VERIFY(!handlerRan);
            const EncodableValue answer = co_await call;
            CO_VERIFY(handlerRan);
            CO_VERIFY(!handlerRanInsideInvoke);
            CO_VERIFY(queuedByHandlerRan);
            CO_COMPARE(answer.get<int>(), 1);
        }());
    }

    // Messages are handled in the order sent; a slow answer does not hold up a quick one.
    void asyncHandlersAnswerIndependently() {
        runCoroutine([]() -> QCoro::Task<> {
            BinaryMessenger messenger;
            MethodChannel channel(&messenger, kChannel);
            QStringList events;
            // The handler sleeps for as many milliseconds as its argument says and logs when it
            // starts and ends.
            channel.setMethodCallHandler([&](MethodCall call) -> QCoro::Task<MethodResult> {
                events << QStringLiteral("start ") + call.method;
                co_await QCoro::sleepFor(std::chrono::milliseconds(call.arguments.get<int>()));
                events << QStringLiteral("end ") + call.method;
                co_return MethodResult::success(call.method.toStdString());
            });
            // Both calls are sent before either is awaited, so they overlap. The slow one goes
            // first and should therefore start first.
            auto slow = channel.invokeMethod(QStringLiteral("slow"), 80);
            auto quick = channel.invokeMethod(QStringLiteral("quick"), 1);
            CO_COMPARE((co_await quick).get<std::string>(), std::string("quick"));
            // Logged as soon as the quick answer arrives, after about 1 ms. The slow call sleeps
            // for 80 ms, so "end slow" has to come after this entry; if calls were handled one by
            // one, it would come before "start quick".
            events << QStringLiteral("quick answered");
            CO_COMPARE((co_await slow).get<std::string>(), std::string("slow"));
            CO_COMPARE(events,
                       QStringList({QStringLiteral("start slow"), QStringLiteral("start quick"),
                                    QStringLiteral("end quick"), QStringLiteral("quick answered"),
                                    QStringLiteral("end slow")}));
        }());
    }

    // A call under way finishes with the handler that took it, even when that handler is
    // replaced meanwhile and the channel object is gone.
    void runningCallSurvivesHandlerReplacement() {
        runCoroutine([]() -> QCoro::Task<> {
            BinaryMessenger messenger;
            auto channel = std::make_unique<MethodChannel>(&messenger, kChannel);
            auto tag = std::make_shared<std::string>("first");
            channel->setMethodCallHandler([tag](MethodCall) -> QCoro::Task<MethodResult> {
                // A lambda's captures live in the lambda object, not in the coroutine. This local
                // copy keeps the string alive during the sleep, even if the handler is destroyed
                // and the test drops its own pointer.
                const auto kept = tag;
                co_await QCoro::sleepFor(30ms);
                co_return MethodResult::success(*kept);
            });
            auto call = channel->invokeMethod(QStringLiteral("m"));
            // Gives the event loop time to deliver the call, so that the first handler is already
            // in its 30 ms sleep when it is replaced. Without this wait the call would still be
            // queued at that point.
            co_await QCoro::sleepFor(5ms);
            channel->setMethodCallHandler(echo);
            channel.reset();
            tag.reset();
            // The replacement, echo, would answer with the null arguments; "first" shows that the
            // original handler finished the call.
            CO_COMPARE((co_await call).get<std::string>(), std::string("first"));
        }());
    }

    void malformedCallGetsErrorAnswer() {
        runCoroutine([]() -> QCoro::Task<> {
            BinaryMessenger messenger;
            // The channel object is gone after this statement, but the handler stays with the
            // messenger.
            MethodChannel(&messenger, kChannel).setMethodCallHandler(echo);
            // Sends raw bytes past invokeMethod, which would only produce well-formed calls. The
            // bad message must come back as an encoded error, not as an empty reply or an
            // exception.
            const QByteArray reply = co_await messenger.send(kChannel, QByteArray("\xff\x01", 2));
            const MethodResult result = StandardMethodCodec::decodeReply(reply);
            CO_COMPARE(result.kind(), MethodResult::Kind::Error);
            CO_COMPARE(result.errorCode(), QStringLiteral("malformed_call"));
        }());
    }

    void malformedReplyThrowsCodecException() {
        runCoroutine([]() -> QCoro::Task<> {
            BinaryMessenger messenger;
            messenger.setMessageHandler(kChannel, [](QByteArray) -> QCoro::Task<QByteArray> {
                // The length is given because the data contains a zero byte, which would otherwise
                // end the string. The bytes announce a list of two elements but hold only the
                // first.
                co_return QByteArray("\x82\x00", 2);
            });
            bool failed = false;
            try {
                // The reply is decoded on the caller's side, so the failure comes out of
                // invokeMethod as a CodecException and not as a PlatformException.
                co_await MethodChannel(&messenger, kChannel).invokeMethod(QStringLiteral("m"));
            } catch (const CodecException &) {
                failed = true;
            }
            CO_VERIFY(failed);
        }());
    }

    // A messenger that goes away still lets its waiting callers go on.
    void destroyedMessengerReleasesWaitingCalls() {
        runCoroutine([]() -> QCoro::Task<> {
            auto messenger = std::make_unique<BinaryMessenger>();
            MethodChannel channel(messenger.get(), kChannel);
            channel.setMethodCallHandler(echo);
            auto call = channel.invokeMethod(QStringLiteral("m"));
            // The event loop has not run since the call was sent, so the call is still waiting.
            // Destroying the messenger has to end that wait, or co_await would never return.
            messenger.reset();
            bool missing = false;
            try {
                co_await call;
            } catch (const MissingPluginException &) {
                missing = true;
            }
            CO_VERIFY(missing);
            missing = false;
            try {
                // This call starts after the messenger is gone, so the channel must notice that
                // its messenger no longer exists.
                co_await channel.invokeMethod(QStringLiteral("m"));
            } catch (const MissingPluginException &) {
                missing = true;
            }
            CO_VERIFY(missing);
        }());
    }

    void unencodableArgumentsFailTheCall() {
        runCoroutine([]() -> QCoro::Task<> {
            BinaryMessenger messenger;
            MethodChannel channel(&messenger, kChannel);
            channel.setMethodCallHandler(echo);
            bool failed = false;
            try {
                // The byte 0xff is never valid in UTF-8, so encoding fails before anything is
                // sent, and the error surfaces at co_await.
                co_await channel.invokeMethod(QStringLiteral("m"), EncodableValue("\xff"));
            } catch (const CodecException &) {
                failed = true;
            }
            CO_VERIFY(failed);
        }());
    }
};

// No widgets are used, but queued messages and timers still need the event loop of a core
// application.
QTEST_GUILESS_MAIN(TestMethodChannel)
#include "tst_method_channel.moc"
