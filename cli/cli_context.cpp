/*
 * Supplies the commands with their folder, secret store, database and console streams. An empty
 * home selects the system's documents folder and secret store, any other replaces both, and the
 * database follows the folder.
 */
#include "cli/cli_context.h"

#include "platform/secret_store/file_secret_store.h"
#include "platform/secret_store/system_secret_store.h"

#include <QFile>
#include <QStandardPaths>

#include <cstdio>

namespace corvane::cli {

CliContext::CliContext(QString home)
    : m_home(std::move(home))
    , m_out(stdout)
    , m_err(stderr) {}

QString CliContext::documentsFolder() const {
    return m_home.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                            : m_home;
}

QCoro::Task<std::shared_ptr<SecretStore>> CliContext::secretStore() {
    // Later calls get the same store, so the system's store is not created twice.
    if (!m_secretStore) {
        if (m_home.isEmpty())
            m_secretStore = co_await createSystemSecretStore();
        else
            m_secretStore = FileSecretStore::inFolder(m_home);
    }
    co_return m_secretStore;
}

std::shared_ptr<AppDatabase> CliContext::database() const {
    return AppDatabase::instance(documentsFolder());
}

QString CliContext::readStandardInput() {
    QFile input;
    // Input that cannot be opened reads as empty text.
    if (!input.open(stdin, QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(input.readAll());
}

} // namespace corvane::cli
