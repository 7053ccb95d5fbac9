#pragma once

#include "common/async_mutex.h"
#include "network/discovery/seen_devices/seen_device.h"
#include "platform/secret_store.h"

#include <QCoroTask>
#include <QList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

// The devices this owner's device has synced with, and whether each has proved it holds the
// owner's key: one JSON array in the secret store under "corvane.seen_devices.<owner id>".
// Caches nothing; operations run one at a time, in call order. A stored record that does not
// read is dropped (one console line per record and store); only a stored text that is no JSON
// array fails.
class SeenDeviceStore {
public:
    // Anyone on the LAN can make up device ids: the list never grows past this.
    static constexpr qsizetype maxDevices = 256;
    // Nodes connect often: a lastSeen younger than this is not rewritten for itself alone.
    static constexpr std::chrono::seconds lastSeenResolution{60};

    SeenDeviceStore(QString ownerId, std::shared_ptr<SecretStore> secretStore,
                    std::function<Instant()> clock = nowUtc);

    // Newest lastSeen first.
    QCoro::Task<QList<SeenDevice>> loadAll();
    QCoro::Task<std::optional<SeenDevice>> find(QString deviceId);
    // One connection with `deviceId`: adds the device or updates its name, address and
    // lastSeen; `proven` sets verified, which then stays, and drops an allowance. Gives the
    // record as it was before the call (nothing when the device is new). A full list makes room
    // by dropping the unverified record seen longest ago; when every record is verified an
    // unverified newcomer is not stored, a verified one replaces the verified record seen
    // longest ago. An empty id or name fails with the reader's FormatError and changes nothing.
    QCoro::Task<std::optional<SeenDevice>> record(QString deviceId, QString deviceName, bool proven,
                                                  QString address);
    // Without an address. Not a default argument: on a coroutine GCC 12 destroys one twice.
    QCoro::Task<std::optional<SeenDevice>> record(QString deviceId, QString deviceName,
                                                  bool proven) {
        return record(std::move(deviceId), std::move(deviceName), proven, QString());
    }
    // A device refused for coming without proof: adds it or updates its name, address and
    // lastRefused, so that the owner can see it and allow it.
    QCoro::Task<void> refuse(QString deviceId, QString deviceName, QString address);
    // Lets the device sync without proof, or no longer. A device not yet listed is added under
    // its id as name. StateError when it has proven the identity: it syncs with proof only.
    QCoro::Task<void> setAllowed(QString deviceId, bool allowed);
    QCoro::Task<void> clear();

    QString key() const; // "corvane.seen_devices.<ownerId>"

    // Called after each write of the list through this store (not by another process): who is
    // verified or allowed may have changed. Set once, by the owner of the store.
    void observeChanges(std::function<void()> observer);

private:
    struct Shared;
    static QCoro::Task<QList<SeenDevice>> _load(std::shared_ptr<Shared> shared);
    // Rewrites the list with `change` (nothing written when it returns false), one operation
    // at a time.
    static QCoro::Task<void> _rewrite(std::shared_ptr<Shared> shared,
                                      std::function<bool(QList<SeenDevice>&)> change);

    // Pending operations keep this alive, so the store may be dropped while one runs.
    std::shared_ptr<Shared> m_shared;
};

} // namespace corvane
