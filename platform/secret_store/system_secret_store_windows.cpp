#include "platform/secret_store/dpapi_value_protector.h"
#include "platform/secret_store/file_secret_store.h"
#include "platform/secret_store/system_secret_store.h"

#include <QDir>
#include <QStandardPaths>

namespace corvane {

QCoro::Task<std::shared_ptr<SecretStore>> createSystemSecretStore() {
    // One DPAPI-protected file: the Credential Manager caps an entry at 2,560 bytes, which the
    // vault list outgrows.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    co_return std::make_shared<FileSecretStore>(
        QDir(folder).filePath(QStringLiteral("secrets.dat")),
        std::make_shared<DpapiValueProtector>());
}

} // namespace corvane
