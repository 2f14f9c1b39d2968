#include "host/keychain_query.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

QCoro::Task<KeychainAnswer> qtKeychainQuery(QString account, QString service) {
    const std::unique_ptr<QKeychain::ReadPasswordJob, DeleteLater> job(
        new QKeychain::ReadPasswordJob(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(account);
    // Some failures (no backend) finish inside start(), before anything could await them.
    bool finished = false;
    const auto early = QObject::connect(job.get(), &QKeychain::Job::finished, job.get(),
                                        [&finished] { finished = true; });
    job->start();
    QObject::disconnect(early);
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
