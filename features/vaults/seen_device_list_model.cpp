/*
 * Offers a list of devices to a view as flat rows with ready-made texts. setDevices replaces the
 * whole list, and data builds each value on request through the static text helpers. It leaves
 * their `now` at the default, so a time is worded against the clock at the moment the view asks,
 * and this model does not refresh it as time passes.
 */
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
        return stateText(device);
    case LastSeenRole:
        return lastSeenText(device.lastSeen);
    case AllowedRole:
        return device.allowed;
    case RefusedRole:
        return device.isRefused();
    case RefusedTextRole:
        return refusedText(device);
    default:
        return {};
    }
}

QHash<int, QByteArray> SeenDeviceListModel::roleNames() const {
    return {{DeviceIdRole, "deviceId"},     {NameRole, "name"},
            {VerifiedRole, "verified"},     {StateRole, "stateText"},
            {LastSeenRole, "lastSeenText"}, {AllowedRole, "allowed"},
            {RefusedRole, "refused"},       {RefusedTextRole, "refusedText"}};
}

void SeenDeviceListModel::setDevices(QList<SeenDevice> devices) {
    const int before = count();
    // Every load delivers the whole list, and it is short: a reset keeps the view simple.
    beginResetModel();
    m_devices = std::move(devices);
    endResetModel();
    // Emitted after the reset, so a listener reads the new count. Three devices replaced by three
    // others reset the rows without this signal.
    if (count() != before)
        emit countChanged();
}

QString SeenDeviceListModel::displayName(const SeenDevice& device) {
    const QString name = device.deviceName.trimmed();
    // A name of nothing but white space also falls back to the id.
    return name.isEmpty() ? device.deviceId : name;
}

QString SeenDeviceListModel::stateText(const SeenDevice& device) {
    // The order of the tests is the precedence: a device both verified and allowed reads
    // "Verified".
    if (device.verified)
        return tr("Verified");
    if (device.allowed)
        return tr("Allowed without proof");
    if (device.isRefused())
        return tr("Refused: no proof");
    return tr("First version");
}

namespace {

QString shownTime(Instant instant, const QDateTime& now) {
    // Anything finer than a millisecond is cut off. The count is read as time since the Unix epoch
    // in UTC, so an Instant has to count from there.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch());
    return formatRevisionTime(QDateTime::fromMSecsSinceEpoch(milliseconds.count(), Qt::UTC), now);
}

} // namespace

QString SeenDeviceListModel::lastSeenText(Instant lastSeen, const QDateTime& now) {
    return tr("Last seen %1").arg(shownTime(lastSeen, now));
}

QString SeenDeviceListModel::refusedText(const SeenDevice& device, const QDateTime& now) {
    // Depends on the recorded time alone, not on isRefused(), so a device with such a time gets
    // the text whatever its present state.
    if (!device.lastRefused)
        return {};
    const QString when = shownTime(*device.lastRefused, now);
    if (device.address.isEmpty())
        return tr("Last tried %1").arg(when);
    // Both values go into one arg() call, which replaces them in a single pass: a "%2" inside an
    // address, as in an IPv6 scope, is not taken for the second placeholder.
    return tr("%1 \u00B7 last tried %2").arg(device.address, when);
}

} // namespace corvane
