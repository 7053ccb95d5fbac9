#pragma once

#include "corvane_crypto/src/vault_model/corvane_vault_info.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// The tiles of the vault grid: one row per vault in the registry's order, then one row for the
// tile that adds a vault, so that the grid lays it out as its last cell.
class VaultListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the workspace")
    // The number of vaults (the add tile not counted).
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { VaultIdRole = Qt::UserRole + 1, NameRole, AddTileRole };

    explicit VaultListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_vaults.size()); }
    const QList<CorvaneVaultInfo>& vaults() const { return m_vaults; }
    void setVaults(QList<CorvaneVaultInfo> vaults);

signals:
    void countChanged();

private:
    QList<CorvaneVaultInfo> m_vaults;
};

} // namespace corvane
