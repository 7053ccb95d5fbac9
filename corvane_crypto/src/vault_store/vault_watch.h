#pragma once

#include "corvane_crypto/src/vault_model/corvane_vault_info.h"

#include <QObject>
#include <QPointer>

namespace corvane {

class CorvaneVaultStore;

// A listener on the vault registry: `delivered` first with the current list, then with every
// changed list. A list that fails to load is reported on `failed` with its description.
class VaultWatch : public QObject {
    Q_OBJECT

public:
    explicit VaultWatch(CorvaneVaultStore* store);

signals:
    void delivered(const QList<CorvaneVaultInfo>& vaults);
    void failed(const QString& description);

private:
    friend class CorvaneVaultStore;
    void start();

    QPointer<CorvaneVaultStore> m_store;
    bool m_changeSeen = false;
};

} // namespace corvane
