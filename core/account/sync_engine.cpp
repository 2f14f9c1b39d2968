/*
 * Keeps one account document in step with its cloud copy by revision number. stage edits the
 * document locally and marks it pending; synchronize pulls when nothing is pending and otherwise
 * pushes, and a stale push that finds a different cloud document is held in conflict_ until
 * resolve picks a side. Each of these hands a whole snapshot to the storage callback through
 * persist. Members are used after a wait only if a QPointer shows that the engine still exists.
 * Nothing here serializes the operations, so a caller must let one finish before starting the
 * next.
 */
#include "core/account/sync_engine.h"

#include "base/errors/app_errors.h"
#include "core/account/json_equal.h"
#include "core/account/sync_conflict.h"
#include "core/account/sync_format_error.h"
#include "platform/json/bounded_json.h"

#include <QPointer>

#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

constexpr int kStaleRevision = 409;
// Far beyond any real document; copying and encoding recurse once per level.
constexpr std::size_t kMaxDepth = 64;

bool withinDepth(const Json &value) {
    return jsonWithinDepth(value, kMaxDepth);
}

// Throws for a missing revision, for a real such as 7.0, and for an unsigned value above the
// signed 64-bit maximum, which the conversion would otherwise turn negative.
std::int64_t revisionOf(const Json &object) {
    const auto it = object.find("revision");
    if (it == object.end() || !it->is_number_integer() ||
        (it->is_number_unsigned() &&
         it->get<std::uint64_t>() >
             static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
        throw SyncFormatError("Account state \"revision\" must be an integer");
    }
    return it->get<std::int64_t>();
}

// The result refers into `object`, which must outlive it. Depth is checked here so that callers
// can copy the state, which recurses, afterwards.
const Json &stateOf(const Json &object) {
    const auto it = object.find("state");
    if (it == object.end() || !it->is_object()) {
        throw SyncFormatError("Account state \"state\" must be an object");
    }
    if (!withinDepth(*it)) {
        throw SyncFormatError("Account state is nested too deeply");
    }
    return *it;
}

} // namespace

SyncEngine::SyncEngine(const std::optional<Json> &snapshot, Transport transport,
                       SaveSnapshot saveSnapshot, QObject *parent)
    : QObject(parent), transport_(std::move(transport)), saveSnapshot_(std::move(saveSnapshot)) {
    if (!snapshot) {
        state_ = emptyState();
        return;
    }
    if (!snapshot->is_object()) {
        throw SyncFormatError("Account snapshot must be an object");
    }
    // Absent keys get defaults while malformed ones throw. "pending" is more lenient: anything but
    // a boolean true counts as false.
    state_ = snapshot->contains("state") ? copyJson(stateOf(*snapshot)) : emptyState();
    revision_ = snapshot->contains("revision") ? revisionOf(*snapshot) : 0;
    const auto pending = snapshot->find("pending");
    pending_ = pending != snapshot->end() && pending->is_boolean() && pending->get<bool>();
    const auto conflict = snapshot->find("conflict");
    if (conflict != snapshot->end() && !conflict->is_null()) {
        if (!conflict->is_object() || !withinDepth(*conflict)) {
            throw SyncFormatError("Account snapshot \"conflict\" must be an object");
        }
        conflict_ = *conflict;
    }
}

SyncEngine::~SyncEngine() = default;

QCoro::Task<> SyncEngine::stage(Change change) {
    if (conflict_) {
        throw SyncConflict();
    }
    // The change edits a copy, so one that throws halfway leaves state_ untouched.
    AccountState edited = copyJson(state_);
    change(edited);
    // Swapped in before persist because snapshot() reads the members; the old values are kept to
    // put back when storing fails.
    AccountState previous = std::exchange(state_, std::move(edited));
    const bool previousPending = std::exchange(pending_, true);
    const QPointer guard(this);
    try {
        co_await persist();
    } catch (...) {
        if (guard) {
            state_ = std::move(previous);
            pending_ = previousPending;
        }
        throw;
    }
}

QCoro::Task<> SyncEngine::synchronize() {
    if (conflict_) {
        throw SyncConflict();
    }
    const QPointer guard(this);
    if (!pending_) {
        Json answer = co_await send(QStringLiteral("GET"), std::nullopt);
        if (!guard) {
            co_return;
        }
        // Both checked before anything changes, so a bad answer leaves the engine as it was.
        // The answer is this call's own value, so its document is taken rather than copied.
        const std::int64_t revision = revisionOf(answer);
        (void)stateOf(answer);
        // Adopted as received; unlike the push below, a pull does not normalize the document.
        state_ = std::move(answer["state"]);
        revision_ = revision;
        co_await persist();
        co_return;
    }

    Json body = Json::object();
    body["revision"] = revision_;
    body["state"] = copyJson(state_);
    Json answer;
    // C++ does not allow co_await inside a catch handler, so this flag carries the 409 out to the
    // GET further down.
    bool stale = false;
    try {
        answer = co_await send(QStringLiteral("PUT"), std::move(body));
    } catch (const ApiException &e) {
        if (e.statusCode() != kStaleRevision) {
            throw;
        }
        stale = true;
    }
    if (!guard) {
        co_return;
    }
    if (!stale) {
        const std::int64_t revision = revisionOf(answer);
        // Normalized before it is adopted: a document normalization refuses changes nothing.
        (void)stateOf(answer);
        AccountState stored = std::move(answer["state"]);
        normalizeFavoriteState(stored);
        state_ = std::move(stored);
        revision_ = revision;
        pending_ = false;
        co_await persist();
        co_return;
    }

    // A 409 alone is not yet a conflict: the cloud may already hold this very document, for
    // example after a push whose answer never arrived. Only its revision is then taken over.
    Json current = co_await send(QStringLiteral("GET"), std::nullopt);
    if (!guard) {
        co_return;
    }
    const std::int64_t revision = revisionOf(current);
    // The cloud document as received: keys normalization would add make it differ.
    if (jsonEqual(stateOf(current), state_)) {
        revision_ = revision;
        pending_ = false;
        co_await persist();
        co_return;
    }
    // stateOf checked just the state; the whole answer is kept and later copied into snapshots, so
    // its other keys must be within the depth limit too.
    if (!withinDepth(current)) {
        throw SyncFormatError("Account state is nested too deeply");
    }
    conflict_ = std::move(current);
    // Stored before the throw, so an engine rebuilt from the snapshot still holds the conflict.
    co_await persist();
    throw SyncConflict();
}

QCoro::Task<> SyncEngine::resolve(bool keepLocal) {
    if (!conflict_) {
        co_return;
    }
    // Everything that can throw on a malformed conflict is read before any member changes, so a
    // failure leaves the conflict held.
    const std::int64_t revision = revisionOf(*conflict_);
    std::optional<AccountState> cloud;
    if (!keepLocal) {
        cloud = copyJson(stateOf(*conflict_));
    }
    // The cloud's revision is taken in both cases. With local revision 5 and cloud revision 8,
    // keeping the local document pushes it with revision 8.
    revision_ = revision;
    if (cloud) {
        state_ = std::move(*cloud);
    }
    pending_ = keepLocal;
    // Must be cleared before synchronize, which throws while a conflict is held.
    conflict_.reset();
    const QPointer guard(this);
    co_await persist();
    if (!guard || !keepLocal) {
        co_return;
    }
    co_await synchronize();
}

nlohmann::ordered_json SyncEngine::snapshot() const {
    Json snapshot = Json::object();
    snapshot["state"] = copyJson(state_);
    snapshot["revision"] = revision_;
    snapshot["pending"] = pending_;
    // Written as null when there is none, which the constructor reads back as no conflict.
    snapshot["conflict"] = conflict_ ? copyJson(*conflict_) : Json(nullptr);
    return snapshot;
}

QCoro::Task<> SyncEngine::persist() {
    if (!saveSnapshot_) {
        throw std::logic_error("SyncEngine has no snapshot store");
    }
    // The callback is copied: it must outlive the wait even when the engine does not.
    const SaveSnapshot save = saveSnapshot_;
    co_await save(snapshot());
}

void SyncEngine::normalize() {
    normalizeFavoriteState(state_);
}

nlohmann::ordered_json SyncEngine::copyJson(const Json &object) {
    if (!object.is_object()) {
        throw SyncFormatError("Expected a JSON object");
    }
    // A JSON value owns its children, so a value copy is as deep as a trip through text.
    return object;
}

QCoro::Task<nlohmann::ordered_json> SyncEngine::send(QString method, std::optional<Json> body) {
    if (!transport_) {
        throw std::logic_error("SyncEngine has no transport");
    }
    // Copied for the same reason as the callback in persist; method and body are taken by value so
    // that they live in this coroutine across the wait.
    const Transport transport = transport_;
    co_return co_await transport(std::move(method), std::move(body));
}
