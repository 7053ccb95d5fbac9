/*
 * Serves the vault grid from a stored list, with one extra row at the end that has no vault behind
 * it.
 */
#include "features/vaults/vault_list_model.h"

namespace corvane {

VaultListModel::VaultListModel(QObject* parent)
    : QAbstractListModel(parent) {}

int VaultListModel::rowCount(const QModelIndex& parent) const {
    // Three vaults give four rows, 0 to 2 for the vaults and 3 for the add tile; an empty list
    // still gives one.
    return parent.isValid() ? 0 : count() + 1;
}

QVariant VaultListModel::data(const QModelIndex& index, int role) const {
    // A row equal to count() is valid here, but m_vaults.at() must not be called with it, hence
    // the addTile tests below.
    if (!index.isValid() || index.row() < 0 || index.row() > count())
        return {};
    const bool addTile = index.row() == count();
    switch (role) {
    case AddTileRole:
        return addTile;
    case VaultIdRole:
        return addTile ? QString() : m_vaults.at(index.row()).vaultId;
    case NameRole:
    case Qt::DisplayRole:
        return addTile ? QString() : m_vaults.at(index.row()).name;
    default:
        return {};
    }
}

QHash<int, QByteArray> VaultListModel::roleNames() const {
    return {{VaultIdRole, "vaultId"}, {NameRole, "name"}, {AddTileRole, "addTile"}};
}

void VaultListModel::setVaults(QList<CorvaneVaultInfo> vaults) {
    // An equal list is dropped, which spares the view a reset.
    if (vaults == m_vaults)
        return;
    const int before = count();
    // Every change delivers the whole list; a reset keeps the view simple and the lists short.
    beginResetModel();
    m_vaults = std::move(vaults);
    endResetModel();
    if (count() != before)
        emit countChanged();
}

} // namespace corvane
