#pragma once

#include "core/model/account_state.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>

/// The signed-in account's document with the cloud revision it was last reconciled with, a
/// pending flag for local changes the cloud has not accepted, and the cloud's answer while a
/// conflict waits for the user. It reaches the cloud and local storage only through the two
/// callbacks it is given.
///
/// Failures: SyncConflict while a conflict is held (stage, synchronize) or when a push meets
/// another cloud document; SyncFormatError for a snapshot or cloud answer whose "state" is not
/// an object or whose "revision" is not an integer (nothing held changes); whatever the
/// callbacks and the change functions throw, unchanged. An engine destroyed while an operation
/// waits ends that operation without touching it.
class SyncEngine : public QObject {
    Q_OBJECT

public:
    using Json = nlohmann::ordered_json;
    /// One request to "me/state": the method ("GET" or "PUT") and the body, answering the
    /// cloud's response object. A 409 arrives as ApiException with that status.
    using Transport = std::function<QCoro::Task<Json>(QString method, std::optional<Json> body)>;
    /// Stores a snapshot locally; throws when it cannot.
    using SaveSnapshot = std::function<QCoro::Task<>(Json snapshot)>;
    /// Edits a private copy of the document in place; may throw, which drops the change.
    using Change = std::function<void(AccountState &document)>;

    /// Rebuilds the engine from a snapshot ({"state", "revision", "pending", "conflict"}, other
    /// keys ignored), or starts with an empty document at revision 0 without one. Nothing is
    /// stored or sent. Throws SyncFormatError for a snapshot of the wrong shape. Without
    /// callbacks, the operations that need one throw std::logic_error.
    explicit SyncEngine(const std::optional<Json> &snapshot = std::nullopt,
                        Transport transport = {}, SaveSnapshot saveSnapshot = {},
                        QObject *parent = nullptr);
    ~SyncEngine() override;

    /// The held document; the controller reads it in place.
    [[nodiscard]] const AccountState &state() const { return state_; }
    [[nodiscard]] std::int64_t revision() const { return revision_; }
    /// Local changes that the cloud has not accepted yet.
    [[nodiscard]] bool pending() const { return pending_; }
    /// The cloud's whole response that conflicted with the pending changes, while one waits.
    [[nodiscard]] const std::optional<Json> &conflict() const { return conflict_; }

    /// Applies `change` to a copy of the document, marks it pending and stores the snapshot;
    /// on any failure the previous document and pending flag stay. Never sends anything.
    QCoro::Task<> stage(Change change);
    /// Pushes pending changes (PUT), or pulls the cloud's document when nothing is pending
    /// (GET). A 409 on the push ends clean when the cloud holds the same document, otherwise
    /// in a held conflict and SyncConflict.
    QCoro::Task<> synchronize();
    /// Ends a held conflict with the local document (then pushes it on top of the cloud's
    /// revision) or with the cloud's. Does nothing without a conflict.
    QCoro::Task<> resolve(bool keepLocal);

    /// {"state", "revision", "pending", "conflict"}; copies that share nothing with the engine.
    [[nodiscard]] Json snapshot() const;
    /// Hands snapshot() to the store and completes when it has stored it.
    QCoro::Task<> persist();
    /// Repairs the held document in place (normalizeFavoriteState).
    void normalize();

    /// A deep copy of a JSON object; throws SyncFormatError for anything else.
    [[nodiscard]] static Json copyJson(const Json &object);

private:
    QCoro::Task<Json> send(QString method, std::optional<Json> body);

    Transport transport_;
    SaveSnapshot saveSnapshot_;
    AccountState state_;
    std::int64_t revision_ = 0;
    bool pending_ = false;
    std::optional<Json> conflict_;
};
