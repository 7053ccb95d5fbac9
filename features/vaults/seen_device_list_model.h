#pragma once

#include "network/discovery/seen_devices/seen_device.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// The devices this device has synced with or refused, newest sighting first, as the settings page
// lists them: a name, whether the device proved it holds the identity's key, was allowed to sync
// without proof or was refused for coming without it, and when it was last seen or refused.
class SeenDeviceListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the workspace")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        DeviceIdRole = Qt::UserRole + 1,
        NameRole,
        VerifiedRole,
        StateRole,
        LastSeenRole,
        AllowedRole,
        RefusedRole,
        RefusedTextRole,
    };

    explicit SeenDeviceListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_devices.size()); }
    void setDevices(QList<SeenDevice> devices);

    // The row's title: the device's name, or its id when it gave none.
    static QString displayName(const SeenDevice& device);
    // "Verified", "Allowed without proof", "Refused: no proof" or "First version".
    static QString stateText(const SeenDevice& device);
    // "Last seen Mar 5, 09:07" in local time (the year added outside the current one).
    static QString lastSeenText(Instant lastSeen,
                                const QDateTime& now = QDateTime::currentDateTime());
    // "192.168.1.7 · last tried Mar 5, 09:07" ("Last tried …" without an address); empty when
    // the device was never refused.
    static QString refusedText(const SeenDevice& device,
                               const QDateTime& now = QDateTime::currentDateTime());

signals:
    void countChanged();

private:
    QList<SeenDevice> m_devices;
};

} // namespace corvane
