/*
 * Chooses the secret store at run time: it probes the keychain once and returns it if a service
 * answers, or else returns the file store and prints where that keeps its secrets. A service that
 * starts later does not change the choice.
 */
#include "common/console.h"
#include "platform/secret_store/file_secret_store.h"
#include "platform/secret_store/keychain_secret_store.h"
#include "platform/secret_store/system_secret_store.h"

#include <QDir>
#include <QStandardPaths>

namespace corvane {

QCoro::Task<std::shared_ptr<SecretStore>> createSystemSecretStore() {
    auto keychain = std::make_shared<KeychainSecretStore>();
    const bool reachable = co_await keychain->isReachable();
    if (reachable)
        co_return keychain;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    auto fallback = FileSecretStore::inFolder(folder);
    consoleLine(
        QStringLiteral("No secret service reachable; keeping secrets in %1 (owner-only file)")
            .arg(QDir::toNativeSeparators(fallback->path())));
    co_return fallback;
}

} // namespace corvane
