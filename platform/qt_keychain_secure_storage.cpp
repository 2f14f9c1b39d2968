/*
 * Reads, writes and deletes secrets in the system keychain, with one QtKeychain job per call and
 * no state kept in between. Each method builds its job with newJob, awaits it through run, and
 * throws what failureOf makes of an error.
 */
#include "platform/qt_keychain_secure_storage.h"

#include "platform/secure_storage_error.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

struct Outcome {
    QKeychain::Error error = QKeychain::NoError;
    QString message;
    QString text;
};

// The awaiting coroutine can resume while the job is still emitting finished, and deleting the
// sender at that point would be unsafe.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

template <typename JobType>
std::unique_ptr<JobType, DeleteLater> newJob(const SecureStorageOptions &options,
                                             const QString &key) {
    std::unique_ptr<JobType, DeleteLater> job(new JobType(options.service));
    // Jobs delete themselves after finishing by default; here the unique_ptr owns the job, and run
    // still reads its result afterwards.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Some failures (no backend) are reported from inside start(), before anything could await them.
QCoro::Task<Outcome> run(QKeychain::Job &job) {
    bool finished = false;
    // Notes a finish that happens during start(). Awaiting the signal after that would never
    // resume.
    const auto early =
        QObject::connect(&job, &QKeychain::Job::finished, &job, [&finished] { finished = true; });
    job.start();
    QObject::disconnect(early);
    if (!finished) {
        co_await qCoro(&job, &QKeychain::Job::finished);
    }
    Outcome outcome{job.error(), job.errorString(), {}};
    // Only read jobs carry text; for the others it stays empty.
    if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(&job)) {
        outcome.text = read->textData();
    }
    co_return outcome;
}

// Expects a real error. EntryNotFound has no case of its own: read and remove deal with it before
// calling, and from write it would become "failed".
SecureStorageError failureOf(const Outcome &outcome) {
    switch (outcome.error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return {QStringLiteral("unavailable"), outcome.message};
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return {QStringLiteral("access_denied"), outcome.message};
    default:
        return {QStringLiteral("failed"), outcome.message};
    }
}

} // namespace

QCoro::Task<std::optional<QString>> QtKeychainSecureStorage::read(QString key,
                                                                  SecureStorageOptions options) {
    const auto job = newJob<QKeychain::ReadPasswordJob>(options, key);
    const Outcome outcome = co_await run(*job);
    // A missing entry gives nullopt, which keeps it distinct from a stored empty text.
    if (outcome.error == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (outcome.error != QKeychain::NoError) {
        throw failureOf(outcome);
    }
    co_return outcome.text;
}

QCoro::Task<> QtKeychainSecureStorage::write(QString key, QString value,
                                             SecureStorageOptions options) {
    const auto job = newJob<QKeychain::WritePasswordJob>(options, key);
    job->setTextData(value);
    const Outcome outcome = co_await run(*job);
    if (outcome.error != QKeychain::NoError) {
        throw failureOf(outcome);
    }
}

QCoro::Task<> QtKeychainSecureStorage::remove(QString key, SecureStorageOptions options) {
    const auto job = newJob<QKeychain::DeletePasswordJob>(options, key);
    const Outcome outcome = co_await run(*job);
    // Removing a key that is not there counts as success, so remove can be repeated.
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound) {
        throw failureOf(outcome);
    }
}
