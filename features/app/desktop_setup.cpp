/*
 * Chooses the documents folder and the secret store factory together from one path, so that both
 * come from the system or both from the given folder.
 */
#include "features/app/desktop_setup.h"

#include "platform/secret_store/file_secret_store.h"
#include "platform/secret_store/system_secret_store.h"

#include <QDir>
#include <QStandardPaths>

namespace corvane {

DesktopSetup DesktopSetup::forHome(const QString& home) {
    DesktopSetup setup;
    QString documents = home;
    if (home.isEmpty()) {
        documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        setup.secretStore = [] { return createSystemSecretStore(); };
    } else {
        QDir().mkpath(home);
        // The factory runs later, during the bootstrap, so it holds its own copy of `home`.
        setup.secretStore = [home]() -> QCoro::Task<std::shared_ptr<SecretStore>> {
            co_return FileSecretStore::inFolder(home);
        };
    }
    setup.environment = RuntimeEnvironment::system(nullptr, documents);
    return setup;
}

} // namespace corvane
