#include "features/vaults/seen_device_list_model.h"

#include "features/cards/card_formats.h"

namespace corvane {

SeenDeviceListModel::SeenDeviceListModel(QObject* parent)
    : QAbstractListModel(parent) {}

int SeenDeviceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant SeenDeviceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const SeenDevice& device = m_devices.at(index.row());
    switch (role) {
    case DeviceIdRole:
        return device.deviceId;
    case NameRole:
    case Qt::DisplayRole:
        return displayName(device);
    case VerifiedRole:
        return device.verified;
    case StateRole:
        return stateText(device.verified);
    case LastSeenRole:
        return lastSeenText(device.lastSeen);
    default:
        return {};
    }
}

QHash<int, QByteArray> SeenDeviceListModel::roleNames() const {
    return {{DeviceIdRole, "deviceId"},
            {NameRole, "name"},
            {VerifiedRole, "verified"},
            {StateRole, "stateText"},
            {LastSeenRole, "lastSeenText"}};
}

void SeenDeviceListModel::setDevices(QList<SeenDevice> devices) {
    const int before = count();
    // Every load delivers the whole list, and it is short: a reset keeps the view simple.
    beginResetModel();
    m_devices = std::move(devices);
    endResetModel();
    if (count() != before)
        emit countChanged();
}

QString SeenDeviceListModel::displayName(const SeenDevice& device) {
    const QString name = device.deviceName.trimmed();
    return name.isEmpty() ? device.deviceId : name;
}

QString SeenDeviceListModel::stateText(bool verified) {
    return verified ? tr("Verified") : tr("First version");
}

QString SeenDeviceListModel::lastSeenText(Instant lastSeen, const QDateTime& now) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(lastSeen.time_since_epoch());
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(milliseconds.count(), Qt::UTC);
    return tr("Last seen %1").arg(formatRevisionTime(time, now));
}

} // namespace corvane
