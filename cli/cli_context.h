#pragma once

#include "data/database/app_database.h"
#include "platform/secret_store.h"

#include <QCoroTask>
#include <QString>
#include <QTextStream>

#include <memory>

namespace corvane::cli {

// What every command works with: the documents folder, the secret store and the console.
class CliContext {
public:
    // `home` empty: the user's documents folder and the system's secret store.
    explicit CliContext(QString home);

    QString documentsFolder() const;
    // Made on first use: "secrets.json" in the home folder, or the system's store.
    QCoro::Task<std::shared_ptr<SecretStore>> secretStore();
    // The process's database in the documents folder.
    std::shared_ptr<AppDatabase> database() const;
    // Standard input as UTF-8 text.
    QString readStandardInput();

    QTextStream& out() { return m_out; }
    QTextStream& err() { return m_err; }

private:
    QString m_home;
    std::shared_ptr<SecretStore> m_secretStore;
    QTextStream m_out;
    QTextStream m_err;
};

} // namespace corvane::cli
