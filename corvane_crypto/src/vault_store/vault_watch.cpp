#include "corvane_crypto/src/vault_store/vault_watch.h"

#include "common/async.h"
#include "corvane_crypto/src/vault_store/corvane_vault_store.h"

#include <QTimer>

namespace corvane {

VaultWatch::VaultWatch(CorvaneVaultStore* store)
    : m_store(store) {}

void VaultWatch::start() {
    connect(m_store, &CorvaneVaultStore::changed, this,
            [this](const QList<CorvaneVaultInfo>& vaults) {
                m_changeSeen = true;
                emit delivered(vaults);
            });
    // The first list is loaded after the caller has had the chance to connect.
    QTimer::singleShot(0, this, [this] {
        auto first = [](QPointer<VaultWatch> self) -> QCoro::Task<> {
            try {
                auto vaults = co_await self->m_store->loadAll();
                // A change announced meanwhile already delivered a newer list.
                if (self && !self->m_changeSeen)
                    emit self->delivered(vaults);
            } catch (const std::exception& e) {
                if (self)
                    emit self->failed(QString::fromUtf8(e.what()));
            }
        };
        if (m_store)
            startDetached(first(this), QStringLiteral("Vault watch failed"));
    });
}

} // namespace corvane
