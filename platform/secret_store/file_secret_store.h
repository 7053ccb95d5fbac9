#pragma once

#include "platform/secret_store.h"
#include "platform/secret_store/value_protector.h"

#include <memory>

namespace corvane {

// All secrets in one JSON object file, readable by its owner only (mode 0600), replaced
// atomically on every write. Without a protector the values are kept as they are: this is the
// fallback for machines without a system secret service, where the file's mode is the only
// protection. Writers in several processes are serialised by a lock file beside it.
class FileSecretStore final : public SecretStore {
public:
    explicit FileSecretStore(QString path, std::shared_ptr<const ValueProtector> protector = {});

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    // Under the lock file, so writers in other processes cannot interleave.
    QCoro::Task<void> update(QString key, Change change) override;

    // The plain store "secrets.json" in `folder`.
    static std::shared_ptr<FileSecretStore> inFolder(const QString& folder);

    QString path() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace corvane
