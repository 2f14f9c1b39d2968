#include "host/keychain_query.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

KeychainAnswer qtKeychainQuery(const QString &account, const QString &service) {
    QKeychain::ReadPasswordJob job(service);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(account);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    // Some failures (no backend) finish inside start().
    job.start();
    if (!finished) {
        loop.exec();
    }
    switch (job.error()) {
    case QKeychain::NoError:
        return {kKeychainSuccess, job.binaryData()};
    case QKeychain::EntryNotFound:
        return {kKeychainItemNotFound, {}};
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return {kKeychainNotAvailable, {}};
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return {kKeychainAuthFailed, {}};
    default:
        return {kKeychainInternalError, {}};
    }
}
