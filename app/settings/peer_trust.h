#pragma once

#include "app/settings/device_settings.h"
#include "network/discovery/seen_devices/seen_device_store.h"
#include "network/protocol/corvane_handshake.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace corvane {

// Whether this device syncs with a peer of its owner, as server or as client, once the
// handshake is settled; one rule for the node and the command line. A peer that has proven
// the owner's key is always taken and remembered as verified. One without proof is refused
// when "verified devices only" is on, or when its device id has proven the identity before (a
// downgrade); otherwise it is taken as a first-version device.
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

    // A peer of another owner is left to the owner checks (taken here, remembered nowhere).
    // What cannot be read is taken as the stricter answer; what cannot be remembered only
    // costs a console line.
    QCoro::Task<Decision> admit(CorvaneHandshake peer, bool proven);

    static QString verifiedOnlyRefusal(); // "This device only syncs with verified devices."
    static QString downgradeRefusal(const QString& deviceId);

private:
    QString m_ownerId;
    std::shared_ptr<SeenDeviceStore> m_seenDevices;
    std::shared_ptr<DeviceSettings> m_settings;
};

} // namespace corvane
