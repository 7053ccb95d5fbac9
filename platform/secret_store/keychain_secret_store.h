#pragma once

#include "platform/secret_store.h"

namespace corvane {

// The desktop's Secret Service (through QtKeychain), each entry under the service "Corvane".
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Corvane"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    // Under a lock file in the user's application data folder, so that another process of
    // this user cannot interleave its own update.
    QCoro::Task<void> update(QString key, Change change) override;

    // True when a secret service answers on the session bus.
    QCoro::Task<bool> isReachable();

private:
    QString m_service;
};

} // namespace corvane
