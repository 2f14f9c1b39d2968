#include "build_settings.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "embedding/missing_plugin_exception.h"
#include "embedding/platform_exception.h"
#include "host/credential_reader.h"
#include "platform/secure_storage_error.h"
#include "platform/testing/memory_secure_storage.h"
#include "tests/support/coro_test.h"

#include <QTest>
#include <QtCore/qfloat16.h>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(EncodableValue)

namespace {

const QString kKey = QStringLiteral("radio-token-https://api.example.org");

struct Answer {
    std::optional<EncodableValue> value;
    QString errorCode;
    QString errorMessage;
    EncodableValue details;
    bool notImplemented = false;
};

} // namespace

class TestCredentialReader : public QObject {
    Q_OBJECT

private slots:
    void init() {
        hostEnd_ = std::make_unique<BinaryMessenger>();
        appEnd_ = std::make_unique<BinaryMessenger>();
        BinaryMessenger::pair(*hostEnd_, *appEnd_);
        keychain_ = std::make_unique<MemorySecureStorage>();
        reader_ = std::make_unique<CredentialReader>(hostEnd_.get(), *keychain_);
    }

    void cleanup() {
        reader_.reset();
        keychain_.reset();
    }

    void savedTokenIsAnsweredAsText() {
        keychain_->values.insert({QString::fromUtf8(kKeychainService), kKey},
                                 QStringLiteral("saved-token"));
        const Answer answer = ask(QStringLiteral("readSessionToken"), kKey.toStdString());
        QCOMPARE(answer.value, std::optional(EncodableValue("saved-token")));
        QCOMPARE(keychain_->lastOptions->service, QString::fromUtf8(kKeychainService));
    }

    void missingTokenIsNoValue() {
        const Answer answer = ask(QStringLiteral("readSessionToken"), kKey.toStdString());
        QVERIFY(answer.value);
        QVERIFY(answer.value->is_null());
    }

    void refusals_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<EncodableValue>("argument");
        QTest::addColumn<bool>("keychainFails");
        QTest::addColumn<QString>("code");
        QTest::addColumn<EncodableValue>("details");
        QTest::addColumn<bool>("keychainAsked");
        QTest::newRow("key without the prefix")
            << "readSessionToken" << EncodableValue("token-elsewhere") << false
            << "keychain_unavailable" << EncodableValue(-50) << false;
        QTest::newRow("number as key") << "readSessionToken" << EncodableValue(7) << false
                                       << "keychain" << EncodableValue() << false;
        QTest::newRow("keychain unavailable")
            << "readSessionToken" << EncodableValue(kKey.toStdString()) << true
            << "keychain_unavailable" << EncodableValue(-25291) << true;
        QTest::newRow("other method") << "writeSessionToken" << EncodableValue(kKey.toStdString())
                                      << false << "" << EncodableValue() << false;
    }

    void refusals() {
        QFETCH(QString, method);
        QFETCH(EncodableValue, argument);
        QFETCH(bool, keychainFails);
        QFETCH(QString, code);
        QFETCH(EncodableValue, details);
        QFETCH(bool, keychainAsked);
        if (keychainFails) {
            keychain_->failure =
                SecureStorageError(QStringLiteral("unavailable"), QStringLiteral("no daemon"));
        }
        const Answer answer = ask(method, argument);
        QVERIFY(!answer.value);
        if (code.isEmpty()) {
            QVERIFY(answer.notImplemented);
        } else {
            QCOMPARE(answer.errorCode, code);
            QCOMPARE(answer.details, details);
            QCOMPARE(answer.errorMessage, code == QStringLiteral("keychain")
                                              ? QStringLiteral("Invalid credential key")
                                              : QStringLiteral("Saved login unavailable"));
        }
        QCOMPARE(keychain_->lastOptions.has_value(), keychainAsked);
    }

private:
    Answer ask(const QString &method, EncodableValue argument) {
        Answer answer;
        runCoroutine([](BinaryMessenger *app, QString name, EncodableValue value,
                        Answer &out) -> QCoro::Task<> {
            try {
                out.value = co_await MethodChannel(app, QStringLiteral("quil/credentials"))
                                .invokeMethod(name, std::move(value));
            } catch (const PlatformException &e) {
                out.errorCode = e.code();
                out.errorMessage = e.message();
                out.details = e.details();
            } catch (const MissingPluginException &) {
                out.notImplemented = true;
            }
        }(appEnd_.get(), method, std::move(argument), answer));
        return answer;
    }

    std::unique_ptr<BinaryMessenger> hostEnd_;
    std::unique_ptr<BinaryMessenger> appEnd_;
    std::unique_ptr<MemorySecureStorage> keychain_;
    std::unique_ptr<CredentialReader> reader_;
};

QTEST_GUILESS_MAIN(TestCredentialReader)
#include "tst_credential_reader.moc"
