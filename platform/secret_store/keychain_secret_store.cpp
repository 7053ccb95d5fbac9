/*
 * Runs each secret operation as one asynchronous QtKeychain job. An operation builds its job,
 * hands it to runJob, takes it back once finished and then judges its error code: a missing entry
 * is an ordinary answer, other errors become a StateError. update holds a lock file around the
 * base class's update, while read, write and remove take no lock themselves.
 */
#include "platform/secret_store/keychain_secret_store.h"

#include "common/background.h"
#include "common/errors.h"

#include <QCoroSignal>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <qt6keychain/keychain.h>

#include <memory>

namespace corvane {

namespace {

// Ownership passes through the coroutine and back to the caller, which still needs the error and
// text of the finished job. With auto-delete left on, the job would delete itself as well as being
// deleted by the unique_ptr.
template <typename Job> QCoro::Task<std::unique_ptr<Job>> runJob(std::unique_ptr<Job> job) {
    job->setAutoDelete(false);
    job->start(); // the job begins from the event loop, after the await below is in place
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    co_return job;
}

[[noreturn]] void fail(const QKeychain::Job& job) {
    throw StateError(
        QStringLiteral("Secret store failed: %1").arg(job.errorString()).toStdString());
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service)
    : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    job = co_await runJob(std::move(job));
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail(*job);
    co_return job->textData();
}

QCoro::Task<void> KeychainSecretStore::write(QString key, QString value) {
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(key);
    job->setTextData(value);
    job = co_await runJob(std::move(job));
    if (job->error() != QKeychain::NoError)
        fail(*job);
}

QCoro::Task<void> KeychainSecretStore::remove(QString key) {
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    job = co_await runJob(std::move(job));
    // Removing a key that is not there counts as success, so remove can be repeated.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail(*job);
}

// The probe entry need not exist: EntryNotFound already shows that a service answered.
QCoro::Task<bool> KeychainSecretStore::isReachable() {
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(QStringLiteral("corvane.probe"));
    job = co_await runJob(std::move(job));
    co_return job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
}

QCoro::Task<void> KeychainSecretStore::update(QString key, Change change) {
    const QDir folder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (!folder.mkpath(QStringLiteral(".")))
        throw StateError("Cannot create " + QDir::toNativeSeparators(folder.path()).toStdString());
    const QString path = folder.filePath(QStringLiteral("%1.secrets.lock").arg(m_service));
    // This pointer keeps the lock held until the base update has finished, as QLockFile unlocks
    // when destroyed. Waiting for it ends after ten seconds.
    auto lock = std::make_shared<QLockFile>(path);
    // Waiting for another process must not hold up the event loop.
    auto take = [lock] { return lock->tryLock(10'000); };
    const bool locked = co_await runInBackground(std::move(take));
    if (!locked)
        throw TimeoutError("Secret store is locked: " +
                           QDir::toNativeSeparators(path).toStdString());
    co_await SecretStore::update(std::move(key), std::move(change));
}

} // namespace corvane
