/*
 * Keeps the secrets as string members of one JSON object in a file, each passed through the
 * protector if there is one. Writers go through Shared::update, which locks out other writers,
 * reads the file afresh, applies the change and replaces the file as a whole; read() takes no
 * lock. The work runs in the background and holds the shared state itself, so it does not depend
 * on the store object staying alive.
 */
#include "platform/secret_store/file_secret_store.h"

#include "common/background.h"
#include "common/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>

#include <mutex>

namespace corvane {

namespace {

constexpr int lockWaitMs = 10'000;

std::string describe(const QString& what, const QString& path) {
    return (what + QStringLiteral(" ") + QDir::toNativeSeparators(path)).toStdString();
}

} // namespace

// The constructor sets path and protector before any work starts, and they do not change
// afterwards, so they are read without the mutex.
struct FileSecretStore::Shared {
    QString path;
    std::shared_ptr<const ValueProtector> protector;
    std::mutex mutex; // writers of this process; the lock file covers other processes

    // A missing file is an empty store. No lock is needed for reading alone, because writeAll
    // swaps in a finished file and a reader gets either the old content or the new.
    QJsonObject readAll() const {
        QFile file(path);
        if (!file.exists())
            return {};
        if (!file.open(QIODevice::ReadOnly))
            throw StateError(describe(QStringLiteral("Cannot read secret store"), path));
        // Every write leaves an object, "{}" at least: an empty file is a damaged one, not an
        // empty store, which would invite a new identity over the lost one.
        const QByteArray bytes = file.readAll();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            throw FormatError(describe(QStringLiteral("Unreadable secret store"), path));
        return document.object();
    }

    void writeAll(const QJsonObject& entries) const {
        // Data goes to a temporary file that takes the place of the old one only on commit();
        // leaving early keeps the old store.
        QSaveFile file(path);
        // Access is narrowed to the owner before any secret is written.
        if (!file.open(QIODevice::WriteOnly) ||
            !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw StateError(describe(QStringLiteral("Cannot write secret store"), path));
        // A failed write is remembered by QSaveFile and makes commit() return false, so the one
        // check below covers both.
        file.write(QJsonDocument(entries).toJson(QJsonDocument::Compact));
        if (!file.commit())
            throw StateError(describe(QStringLiteral("Cannot write secret store"), path));
    }

    template <typename Change> void update(Change change) {
        // Taken before the lock file, so threads of this process queue here and the 10-second
        // limit is spent only on other processes.
        const std::lock_guard guard(mutex);
        // The lock file lies beside the store, so the folder has to exist before locking.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QLockFile lock(path + QStringLiteral(".lock"));
        if (!lock.tryLock(lockWaitMs)) {
            // This error means that another holder kept the lock for the whole wait; other errors,
            // such as missing permission, mean it could not be created.
            if (lock.error() == QLockFile::LockFailedError)
                throw TimeoutError(describe(QStringLiteral("Secret store is locked:"), path));
            throw StateError(describe(QStringLiteral("Cannot lock secret store"), path));
        }
        // Read under the lock, so that entries written by other processes are kept. If `change`
        // throws, writeAll is not reached and the file stays as it was.
        QJsonObject entries = readAll();
        change(entries);
        writeAll(entries);
    }
};

FileSecretStore::FileSecretStore(QString path, std::shared_ptr<const ValueProtector> protector)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->path = std::move(path);
    m_shared->protector = std::move(protector);
}

std::shared_ptr<FileSecretStore> FileSecretStore::inFolder(const QString& folder) {
    return std::make_shared<FileSecretStore>(QDir(folder).filePath(QStringLiteral("secrets.json")));
}

QString FileSecretStore::path() const {
    return m_shared->path;
}

QCoro::Task<std::optional<QString>> FileSecretStore::read(QString key) {
    auto work = [shared = m_shared, key]() -> std::optional<QString> {
        const QJsonValue value = shared->readAll().value(key);
        // An absent key gives an undefined value, which counts as no secret, as does an entry that
        // is not a string.
        if (!value.isString())
            return std::nullopt;
        return shared->protector ? shared->protector->unprotect(value.toString())
                                 : value.toString();
    };
    co_return co_await runInBackground(std::move(work));
}

QCoro::Task<void> FileSecretStore::write(QString key, QString value) {
    auto work = [shared = m_shared, key, value] {
        // Protected before any lock is taken, so a failure here leaves the file untouched and
        // other writers do not wait for it.
        const QString stored = shared->protector ? shared->protector->protect(value) : value;
        shared->update([&](QJsonObject& entries) { entries.insert(key, stored); });
    };
    co_await runInBackground(std::move(work));
}

QCoro::Task<void> FileSecretStore::remove(QString key) {
    auto work = [shared = m_shared, key] {
        // Removing an absent key still rewrites the file, and creates it with "{}" if there was
        // none.
        shared->update([&](QJsonObject& entries) { entries.remove(key); });
    };
    co_await runInBackground(std::move(work));
}

QCoro::Task<void> FileSecretStore::update(QString key, Change change) {
    auto work = [shared = m_shared, key, change = std::move(change)] {
        shared->update([&](QJsonObject& entries) {
            const QJsonValue stored = entries.value(key);
            std::optional<QString> current;
            if (stored.isString())
                current = shared->protector ? shared->protector->unprotect(stored.toString())
                                            : stored.toString();
            // Runs on the background thread with the mutex and the lock file held. A `change` that
            // waits for a write, remove or update of this same store would therefore deadlock.
            const std::optional<QString> changed = change(current);
            if (!changed)
                entries.remove(key);
            else
                entries.insert(key,
                               shared->protector ? shared->protector->protect(*changed) : *changed);
        });
    };
    co_await runInBackground(std::move(work));
}

} // namespace corvane
