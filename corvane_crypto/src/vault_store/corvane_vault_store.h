#pragma once

#include "common/async_mutex.h"
#include "corvane_crypto/src/vault_model/corvane_vault_info.h"
#include "platform/secret_store.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class VaultWatch;

// The owner's vault list, kept as one JSON array in the secret store entry "corvane.vaults",
// in order of creation or arrival. Holds no keys. Every write announces the whole new list on
// `changed`. Writers run one at a time, each after its own fresh load, so interleaved saves
// lose nothing.
class CorvaneVaultStore : public QObject {
    Q_OBJECT

public:
    // A name is stored with every copy of the registry, which is rewritten whole on each write.
    static constexpr qsizetype maxNameLength = 1000;

    // Why an entry from elsewhere (a peer) is not one `create` would make, or none: the id must
    // be a UUID in lower-case text form (it names the vault everywhere, also in key
    // derivation), the name not blank and at most `maxNameLength` characters.
    static std::optional<QString> entryFault(const CorvaneVaultInfo& info);

    explicit CorvaneVaultStore(std::shared_ptr<SecretStore> secretStore, QObject* parent = nullptr);

    QCoro::Task<QList<CorvaneVaultInfo>> loadAll();
    // Replaces the entry with the same id in place, or appends.
    QCoro::Task<void> save(CorvaneVaultInfo info);
    // `save` of every entry, in order, as one write; nothing is written (or announced) when no
    // entry changes anything. The number of entries that were new or different.
    QCoro::Task<int> saveAll(QList<CorvaneVaultInfo> infos);
    // A new vault with a fresh id and the trimmed name; ArgumentError `name` when it is blank
    // or longer than `maxNameLength`.
    QCoro::Task<CorvaneVaultInfo> create(QString name, QString ownerId);
    QCoro::Task<void> removeAll();
    // The current list, then every change, until the watch is destroyed.
    std::unique_ptr<VaultWatch> watchAll();
    // Ends the change feed: later writes announce nothing.
    void closeChanges() { m_changesClosed = true; }

signals:
    void changed(const QList<CorvaneVaultInfo>& vaults);

private:
    // Applies `change` to the stored list and writes it back, then announces the new list;
    // when `change` returns false, neither.
    QCoro::Task<void> _update(std::function<bool(QList<CorvaneVaultInfo>&)> change);
    QCoro::Task<void> _notifyChanged();

    std::shared_ptr<SecretStore> m_secretStore;
    AsyncMutex m_writeLock;
    bool m_changesClosed = false;
};

} // namespace corvane
