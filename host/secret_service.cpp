/*
 * Answers two questions about the keyring over D-Bus: what secret is saved for a key, and whether
 * the default collection is locked. Small builders make the messages, ask() awaits each reply
 * without blocking the event loop, and answered() checks a reply's type and signature before its
 * arguments are read. find() searches, opens a session, fetches the secret and closes the session,
 * in that order, since the fetch needs the session's path. A step that fails ends the coroutine
 * with Failed or nullopt.
 */
#include "host/secret_service.h"

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>

namespace {

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kSessionInterface = QStringLiteral("org.freedesktop.Secret.Session");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// A session token is a few hundred bytes; anything near this is not one.
constexpr qsizetype kMaxSecretBytes = qsizetype{64} * 1024;

QDBusMessage call(const QString &path, const QString &interface, const QString &method,
                  const QVariantList &arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    return message;
}

// The calls, built outside the coroutines: GCC 12 cannot keep a braced list alive across a
// co_await in the same statement.
QDBusMessage searchItems(const QString &account, const QString &service) {
    // Qt can marshal the string map as a{ss} only after its type is registered; the static does
    // that once, before the first message is sent.
    [[maybe_unused]] static const QMetaType attributesType =
        qDBusRegisterMetaType<QMap<QString, QString>>();
    const QMap<QString, QString> attributes{{QStringLiteral("user"), account},
                                            {QStringLiteral("server"), service},
                                            {QStringLiteral("type"), QStringLiteral("plaintext")}};
    return call(kServicePath, kServiceInterface, QStringLiteral("SearchItems"),
                {QVariant::fromValue(attributes)});
}

// A "plain" session: the secret crosses the user's own session bus unencrypted; whoever can
// watch that bus can as well ask the keyring for it.
QDBusMessage openPlainSession() {
    return call(kServicePath, kServiceInterface, QStringLiteral("OpenSession"),
                {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
}

QDBusMessage getSecret(const QDBusObjectPath &item, const QDBusObjectPath &session) {
    return call(item.path(), kItemInterface, QStringLiteral("GetSecret"),
                {QVariant::fromValue(session)});
}

QDBusMessage closeSession(const QDBusObjectPath &session) {
    return call(session.path(), kSessionInterface, QStringLiteral("Close"), {});
}

QDBusMessage readDefaultAlias() {
    return call(kServicePath, kServiceInterface, QStringLiteral("ReadAlias"),
                {QStringLiteral("default")});
}

QDBusMessage getLocked(const QString &collection) {
    return call(collection, kPropertiesInterface, QStringLiteral("Get"),
                {kCollectionInterface, QStringLiteral("Locked")});
}

QCoro::Task<QDBusMessage> ask(QDBusConnection bus, QDBusMessage message) {
    const QDBusPendingCall pending = bus.asyncCall(message);
    co_return co_await pending;
}

// An error reply, such as one for an absent service, fails the type check. The exact signature
// match is what lets the callers use arguments().at() without checking the count.
bool answered(const QDBusMessage &reply, const char *signature) {
    return reply.type() == QDBusMessage::ReplyMessage &&
           reply.signature() == QLatin1String(signature);
}

// The argument may already be a converted list or still be a raw QDBusArgument, which has to be
// streamed out by hand.
QList<QDBusObjectPath> paths(const QVariant &argument) {
    if (argument.canConvert<QList<QDBusObjectPath>>()) {
        return argument.value<QList<QDBusObjectPath>>();
    }
    QList<QDBusObjectPath> list;
    argument.value<QDBusArgument>() >> list;
    return list;
}

// The value of a (oayays) secret structure.
QByteArray secretValue(const QVariant &argument) {
    const QDBusArgument structure = argument.value<QDBusArgument>();
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
    structure.beginStructure();
    // The fields are read in the order of the signature: the two before the value have to be taken
    // out to reach it.
    structure >> session >> parameters >> value >> contentType;
    structure.endStructure();
    return value;
}

} // namespace

SecretService::SecretService(QDBusConnection bus) : bus_(std::move(bus)) {
}

QCoro::Task<SecretService::Lookup> SecretService::find(QString account, QString service) const {
    using State = Lookup::State;
    // Copied before the first suspension; no later step touches the object, so a pending lookup
    // does not depend on its lifetime.
    const QDBusConnection bus = bus_;
    // SearchItems names the unlocked and the locked matches apart and unlocks nothing.
    const QDBusMessage search = co_await ask(bus, searchItems(account, service));
    if (!answered(search, "aoao")) {
        co_return Lookup{State::Failed, {}};
    }
    const QList<QDBusObjectPath> unlocked = paths(search.arguments().at(0));
    // One unlocked match is enough: locked ones beside it are not looked at, and the first
    // unlocked path is the one read below.
    if (unlocked.isEmpty()) {
        const bool locked = !paths(search.arguments().at(1)).isEmpty();
        co_return Lookup{locked ? State::Locked : State::Missing, {}};
    }
    const QDBusMessage opened = co_await ask(bus, openPlainSession());
    if (!answered(opened, "vo")) {
        co_return Lookup{State::Failed, {}};
    }
    const QDBusObjectPath session = opened.arguments().at(1).value<QDBusObjectPath>();
    const QDBusMessage secret = co_await ask(bus, getSecret(unlocked.first(), session));
    // Sent without waiting, and before the reply is checked, so the session is closed after a
    // failed GetSecret too. The value is already in the reply.
    bus.send(closeSession(session));
    if (!answered(secret, "(oayays)")) {
        co_return Lookup{State::Failed, {}};
    }
    QByteArray value = secretValue(secret.arguments().at(0));
    // Exactly 65536 bytes still pass; 65537 give Failed, not a shortened secret.
    if (value.size() > kMaxSecretBytes) {
        co_return Lookup{State::Failed, {}};
    }
    co_return Lookup{State::Found, std::move(value)};
}

// Each unusable reply ends in nullopt, which SecureStorePlugin::write() takes as not locked and
// goes on to write.
QCoro::Task<std::optional<bool>> SecretService::defaultCollectionLocked() const {
    const QDBusConnection bus = bus_;
    const QDBusMessage alias = co_await ask(bus, readDefaultAlias());
    if (!answered(alias, "o")) {
        co_return std::nullopt;
    }
    const QString collection = alias.arguments().at(0).value<QDBusObjectPath>().path();
    // The path / is the service's way of saying that the alias names no collection.
    if (collection == QLatin1String("/")) {
        co_return std::nullopt;
    }
    const QDBusMessage locked = co_await ask(bus, getLocked(collection));
    if (!answered(locked, "v")) {
        co_return std::nullopt;
    }
    const QVariant value = locked.arguments().at(0).value<QDBusVariant>().variant();
    // Checked because toBool() would turn other types into an answer too, such as a non-empty
    // string into true.
    if (value.typeId() != QMetaType::Bool) {
        co_return std::nullopt;
    }
    co_return value.toBool();
}
