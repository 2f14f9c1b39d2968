/*
 * Reads one secret as a status and bytes, in two stages. The Secret Service on the given bus is
 * asked first, and its found and locked answers are final. A missing item or a failed lookup goes
 * on to a QtKeychain job, whose errors become the kKeychain statuses.
 */
#include "host/keychain_query.h"

#include "host/secret_service.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

// The job may still be emitting finished when the coroutine resumes and ends, so its deletion
// waits for the event loop.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

QCoro::Task<KeychainAnswer> lookUpWithoutPrompt(QDBusConnection bus, QString account,
                                                QString service) {
    const SecretService secrets(std::move(bus));
    // Passed without moving, because the fallback below still needs both.
    SecretService::Lookup found = co_await secrets.find(account, service);
    switch (found.state) {
    case SecretService::Lookup::State::Found:
        co_return KeychainAnswer{kKeychainSuccess, std::move(found.secret)};
    case SecretService::Lookup::State::Locked:
        co_return KeychainAnswer{kKeychainItemNotFound, {}};
    case SecretService::Lookup::State::Missing:
    case SecretService::Lookup::State::Failed:
        break;
    }
    co_return co_await qtKeychainQuery(std::move(account), std::move(service));
}

} // namespace

QCoro::Task<KeychainAnswer> qtKeychainQuery(QString account, QString service) {
    const std::unique_ptr<QKeychain::ReadPasswordJob, DeleteLater> job(
        new QKeychain::ReadPasswordJob(service));
    // The unique_ptr owns the job; if it also deleted itself after finishing, it would have two
    // owners.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(account);
    // Some failures (no backend) finish inside start(), before anything could await them.
    bool finished = false;
    const auto early = QObject::connect(job.get(), &QKeychain::Job::finished, job.get(),
                                        [&finished] { finished = true; });
    job->start();
    QObject::disconnect(early);
    // A signal that has already fired would never resume the wait.
    if (!finished) {
        co_await qCoro(job.get(), &QKeychain::Job::finished);
    }
    switch (job->error()) {
    case QKeychain::NoError:
        co_return KeychainAnswer{kKeychainSuccess, job->binaryData()};
    case QKeychain::EntryNotFound:
        co_return KeychainAnswer{kKeychainItemNotFound, {}};
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        co_return KeychainAnswer{kKeychainNotAvailable, {}};
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        co_return KeychainAnswer{kKeychainAuthFailed, {}};
    default:
        co_return KeychainAnswer{kKeychainInternalError, {}};
    }
}

KeychainQuery secretServiceQuery(QDBusConnection bus) {
    // Each call gives the coroutine its own copy of bus, so a running lookup does not need this
    // closure to stay alive.
    return [bus = std::move(bus)](QString account, QString service) {
        return lookUpWithoutPrompt(bus, std::move(account), std::move(service));
    };
}
