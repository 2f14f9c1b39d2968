#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDBusConnection>
#include <QString>

#include <optional>

/// The freedesktop Secret Service (gnome-keyring, KWallet's bridge, KeePassXC) on a bus, asked
/// only what it answers without a dialog: nothing here unlocks a collection or an item, so no
/// prompt ever appears. Its items are the ones QtKeychain keeps there: the attributes "user"
/// (the key), "server" (the service name) and "type" "plaintext".
class SecretService {
public:
    /// What the service holds for one key.
    struct Lookup {
        enum class State {
            /// An unlocked item; `secret` holds its bytes.
            Found,
            /// Items exist, all of them locked; reading one would need the user's password.
            Locked,
            /// No such item.
            Missing,
            /// The service is not there or answered something unusable.
            Failed,
        };
        State state = State::Failed;
        QByteArray secret;
    };

    explicit SecretService(QDBusConnection bus);

    /// The secret saved for `account` under `service`. Never throws.
    [[nodiscard]] QCoro::Task<Lookup> find(QString account, QString service) const;

    /// Whether the collection that new items go to (the alias "default") is locked; nothing when
    /// the service is not there, has no such collection or does not say. Never throws.
    [[nodiscard]] QCoro::Task<std::optional<bool>> defaultCollectionLocked() const;

private:
    QDBusConnection bus_;
};
