#pragma once

#include "corvane_crypto/src/device/corvane_device.h"
#include "network/protocol/corvane_handshake.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class CorvaneDiscoveryService;
class CorvaneVaultSyncDataSource;
struct OwnerKey;

// Whether a peer is synced with, as server or as client, once the handshake is settled:
// nothing, or why not. One rule for both sides; `address` is where the peer came from.
using PeerAdmission = std::function<QCoro::Task<std::optional<QString>>(
    CorvaneHandshake peer, bool proven, QString address)>;

// What the LAN service and the sync scheduler both borrow from the runtime to sync with the
// owner's peers, as server or as client. The runtime owns all of it and outlives both; every
// running operation holds `owner` until it ends, as the runtime's own do.
struct PeerSyncContext {
    std::weak_ptr<void> owner;
    const CorvaneDevice& device;
    QString ownerId;
    std::shared_ptr<const OwnerKey> ownerKey;
    CorvaneVaultSyncDataSource& dataSource;
    CorvaneDiscoveryService& discovery;
    PeerAdmission admitPeer;
};

} // namespace corvane
