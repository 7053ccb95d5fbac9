#pragma once

#include "app/settings/device_settings.h"
#include "network/discovery/seen_devices/seen_device_store.h"
#include "network/protocol/corvane_handshake.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace corvane {

// Whether this device syncs with a peer, as server or as client, once the handshake is settled;
// one rule for the node and the command line. A peer of another owner is refused. A peer that
// has proven the owner's key is always taken and remembered as verified. One without proof (a
// first-version device, or anyone who copied the owner id) is taken only when the owner allowed
// its device id, or when "verified devices only" is off and no device has proven the identity
// here yet; otherwise it is refused and listed, so that the owner can allow it.
class PeerTrust {
public:
    struct Decision {
        // Why the peer is refused; nothing when it is taken.
        std::optional<QString> refusal;
        // Taken without proof, and never seen before.
        bool firstUnverified = false;
    };

    PeerTrust(QString ownerId, std::shared_ptr<SeenDeviceStore> seenDevices,
              std::shared_ptr<DeviceSettings> settings);

    // `address` is where the peer came from, for the list of refused devices. What cannot be
    // read is taken as the stricter answer; what cannot be remembered only costs a console line.
    QCoro::Task<Decision> admit(CorvaneHandshake peer, bool proven, QString address);

    static QString verifiedOnlyRefusal(); // "This device only syncs with verified devices."
    static QString downgradeRefusal(const QString& deviceId);
    // Some device has proven the identity here, so one without proof needs an allowance.
    static QString notAllowedRefusal(const QString& deviceId);

private:
    QString m_ownerId;
    std::shared_ptr<SeenDeviceStore> m_seenDevices;
    std::shared_ptr<DeviceSettings> m_settings;
};

} // namespace corvane
