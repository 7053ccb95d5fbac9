/*
 * Keeps a bounded list of seen devices as one entry of a secret store. The methods record, refuse
 * and setAllowed each hand _rewrite a function that edits the loaded list and returns whether it
 * changed; false leaves the entry as it was. What such a function finds out comes back through
 * shared pointers, read after the update has finished. Operations take their own reference to the
 * shared state and hold its lock while they work on the entry.
 */
#include "network/discovery/seen_devices/seen_device_store.h"

#include "common/errors.h"
#include "network/discovery/device_records/device_record_list.h"

#include <algorithm>

namespace corvane {

namespace {

const DeviceRecordFormat format{"Invalid seen devices data", "seen device"};

// Verified and allowed records are the ones the owner relies on: strangers that make up ids
// must not push them out.
bool kept(const SeenDevice& device) {
    return device.verified || device.allowed;
}

// Makes room in a full list for `device` by dropping the record that matters least: the
// unverified one seen longest ago, or, for a verified or allowed newcomer only, the kept one
// seen longest ago. False when no record may go for it.
bool makeRoom(QList<SeenDevice>& devices, const SeenDevice& device) {
    // A loop, because a stored list may be longer than the limit: of 258 records three are
    // dropped, which leaves 255 and room for one. If it gives up after dropping some, the callers
    // return false and the shortened list is not written.
    while (devices.size() >= SeenDeviceStore::maxDevices) {
        auto oldest = devices.end();
        for (auto it = devices.begin(); it != devices.end(); ++it) {
            // Say A is neither verified nor allowed and was seen at 10:00, and B is verified and
            // was seen at 09:00: A goes, although B is older. If all records are like B, a
            // newcomer without proof or allowance finds none to replace, while a verified one
            // takes the place of the oldest.
            const bool mayGo = !kept(*it) || kept(device);
            // A record that is not kept goes before any kept one, whatever its age.
            const bool better =
                oldest == devices.end() ||
                (kept(*oldest) != kept(*it) ? kept(*oldest) : it->lastSeen < oldest->lastSeen);
            if (mayGo && better)
                oldest = it;
        }
        if (oldest == devices.end())
            return false;
        devices.erase(oldest);
    }
    return true;
}

} // namespace

struct SeenDeviceStore::Shared {
    QString ownerId;
    std::shared_ptr<SecretStore> secretStore;
    std::function<Instant()> clock;
    AsyncMutex lock;
    DroppedRecordLog dropped;
    std::function<void()> changed;

    // The observer is empty until observeChanges sets it, and calling an empty std::function
    // throws.
    void reportChange() const {
        if (changed)
            changed();
    }

    QString key() const { return QStringLiteral("corvane.seen_devices.") + ownerId; }
};

SeenDeviceStore::SeenDeviceStore(QString ownerId, std::shared_ptr<SecretStore> secretStore,
                                 std::function<Instant()> clock)
    : m_shared(std::make_shared<Shared>(
          Shared{std::move(ownerId), std::move(secretStore), std::move(clock), {}, {}, {}})) {}

void SeenDeviceStore::observeChanges(std::function<void()> observer) {
    m_shared->changed = std::move(observer);
}

QString SeenDeviceStore::key() const {
    return m_shared->key();
}

// Callers must already hold the lock; it is not taken here.
QCoro::Task<QList<SeenDevice>> SeenDeviceStore::_load(std::shared_ptr<Shared> shared) {
    const QString entry = shared->key();
    const auto text = co_await shared->secretStore->read(entry);
    auto parsed = parseDeviceRecords<SeenDevice>(text, format);
    shared->dropped.report(parsed.dropped);
    co_return std::move(parsed.records);
}

QCoro::Task<QList<SeenDevice>> SeenDeviceStore::loadAll() {
    // Taken before the first co_await: after a suspension the store, and m_shared with it, may be
    // gone.
    const auto shared = m_shared;
    const auto guard = co_await shared->lock.lock();
    auto devices = co_await _load(shared);
    // Stable, so records with the same lastSeen keep their stored order.
    std::stable_sort(devices.begin(), devices.end(),
                     [](const auto& a, const auto& b) { return a.lastSeen > b.lastSeen; });
    co_return devices;
}

QCoro::Task<std::optional<SeenDevice>> SeenDeviceStore::find(QString deviceId) {
    const auto shared = m_shared;
    const auto guard = co_await shared->lock.lock();
    const auto devices = co_await _load(shared);
    for (const auto& device : devices) {
        if (device.deviceId == deviceId)
            co_return device;
    }
    co_return std::nullopt;
}

QCoro::Task<void> SeenDeviceStore::_rewrite(std::shared_ptr<Shared> shared,
                                            std::function<bool(QList<SeenDevice>&)> change) {
    const auto guard = co_await shared->lock.lock();
    auto dropped = std::make_shared<QStringList>();
    // Set where the change runs (maybe another thread), read once the update is back.
    auto changed = std::make_shared<bool>(false);
    std::function<bool(QList<SeenDevice>&)> noted = [change = std::move(change),
                                                     changed](QList<SeenDevice>& devices) {
        *changed = change(devices);
        return *changed;
    };
    auto rewrite = rewriteDeviceRecords(format, std::move(noted), dropped);
    const QString entry = shared->key();
    // UnchangedDeviceRecords means that the stored list stays as it is, which is no failure here.
    // Any other exception goes to the caller, and then neither dropped records nor a change is
    // reported.
    try {
        co_await shared->secretStore->update(entry, std::move(rewrite));
    } catch (const UnchangedDeviceRecords&) {
    }
    shared->dropped.report(*dropped);
    // The entry has been written by now, so an observer that reads it finds the new list. The lock
    // is still held, so the observer must not block on another operation of this store.
    if (*changed)
        shared->reportChange();
}

namespace {

QList<SeenDevice>::iterator findIn(QList<SeenDevice>& devices, const QString& deviceId) {
    return std::find_if(devices.begin(), devices.end(),
                        [&](const SeenDevice& d) { return d.deviceId == deviceId; });
}

} // namespace

QCoro::Task<std::optional<SeenDevice>> SeenDeviceStore::record(QString deviceId, QString deviceName,
                                                               bool proven, QString address) {
    const auto shared = m_shared;
    const Instant now = shared->clock();
    // For a new device both times are now. For a known one just the name, proof, address and
    // lastSeen are taken from here.
    const SeenDevice seen{std::move(deviceId), std::move(deviceName), proven, now, now, false,
                          std::move(address),  std::nullopt};
    // What this store writes must read again, or the next read would drop it.
    SeenDevice::fromJson(seen.toJson());

    // The change may run on another thread; what it found is read once the update is back.
    auto before = std::make_shared<std::optional<SeenDevice>>();
    // Named: a capturing lambda as a temporary in an awaited call is destroyed twice (GCC 12).
    std::function<bool(QList<SeenDevice>&)> change = [seen, before](QList<SeenDevice>& devices) {
        const auto existing = findIn(devices, seen.deviceId);
        if (existing == devices.end()) {
            *before = std::nullopt;
            if (!makeRoom(devices, seen))
                return false;
            devices.append(seen);
            return true;
        }
        *before = *existing;
        // Proof that is new, or that must end an allowance, counts as a changed fact, so it is
        // written at once however recent lastSeen is. An empty address means not known and does
        // not count as a change.
        const bool sameFacts = existing->deviceName == seen.deviceName &&
                               (existing->verified || !seen.verified) &&
                               !(seen.verified && existing->allowed) &&
                               (seen.address.isEmpty() || existing->address == seen.address);
        // With the same facts, a device back after 20 seconds is not written and one back after 75
        // seconds is. A clock that was set back gives a negative difference, which also counts as
        // recent.
        if (sameFacts && seen.lastSeen - existing->lastSeen < lastSeenResolution)
            return false;
        // firstSeen and lastRefused stay as stored; once verified is set, isRefused gives false
        // even with lastRefused present.
        existing->deviceName = seen.deviceName;
        existing->verified = existing->verified || seen.verified;
        if (seen.verified)
            existing->allowed = false;
        if (!seen.address.isEmpty())
            existing->address = seen.address;
        existing->lastSeen = seen.lastSeen;
        return true;
    };
    co_await _rewrite(shared, std::move(change));
    // Also empty when a full list turned the newcomer away, so an empty result does not mean that
    // the device is now stored.
    co_return *before;
}

QCoro::Task<void> SeenDeviceStore::refuse(QString deviceId, QString deviceName, QString address) {
    const auto shared = m_shared;
    const Instant now = shared->clock();
    const SeenDevice refused{std::move(deviceId),
                             std::move(deviceName),
                             false,
                             now,
                             now,
                             false,
                             std::move(address),
                             now};
    SeenDevice::fromJson(refused.toJson());
    std::function<bool(QList<SeenDevice>&)> change = [refused](QList<SeenDevice>& devices) {
        const auto existing = findIn(devices, refused.deviceId);
        if (existing == devices.end()) {
            if (!makeRoom(devices, refused))
                return false;
            devices.append(refused);
            return true;
        }
        // A peer that keeps coming back is written once per resolution.
        const bool sameFacts =
            existing->deviceName == refused.deviceName && existing->address == refused.address;
        // A refusal 40 seconds after the stored one is skipped; one after exactly 60 seconds is
        // written.
        if (sameFacts && existing->lastRefused &&
            *refused.lastRefused - *existing->lastRefused < lastSeenResolution)
            return false;
        // verified and allowed stay, since a peer that merely claims this id must not change its
        // standing. lastSeen stays too, so refusals do not make a listed device look recent to
        // makeRoom. Unlike in record, an empty address replaces the stored one.
        existing->deviceName = refused.deviceName;
        existing->address = refused.address;
        existing->lastRefused = refused.lastRefused;
        return true;
    };
    co_await _rewrite(shared, std::move(change));
}

QCoro::Task<void> SeenDeviceStore::setAllowed(QString deviceId, bool allowed) {
    const auto shared = m_shared;
    const Instant now = shared->clock();
    // The id serves as the name because the reader rejects an empty one; a later record or refuse
    // puts in the name the device gives.
    const SeenDevice added{deviceId, deviceId, false, now, now, true, QString(), std::nullopt};
    SeenDevice::fromJson(added.toJson());
    auto verified = std::make_shared<bool>(false);
    std::function<bool(QList<SeenDevice>&)> change = [added, allowed,
                                                      verified](QList<SeenDevice>& devices) {
        const auto existing = findIn(devices, added.deviceId);
        if (existing == devices.end()) {
            // Withdrawing an allowance from an unlisted device adds nothing. The added record
            // counts as kept, so makeRoom can drop any record for it and finds room even when all
            // others are verified.
            if (!allowed || !makeRoom(devices, added))
                return false;
            devices.append(added);
            return true;
        }
        // Holds for withdrawing as well as for allowing. The flag carries the outcome out, and the
        // error is raised after the update has ended without a write.
        if (existing->verified) {
            *verified = true;
            return false;
        }
        if (existing->allowed == allowed)
            return false;
        existing->allowed = allowed;
        return true;
    };
    co_await _rewrite(shared, std::move(change));
    if (*verified)
        throw StateError(QStringLiteral("The device %1 has proven this identity: it syncs with "
                                        "proof only.")
                             .arg(deviceId)
                             .toStdString());
}

// Removes the entry without reading it, so this works on a stored text that does not parse. The
// observer is told without a check that the list held anything.
QCoro::Task<void> SeenDeviceStore::clear() {
    const auto shared = m_shared;
    const auto guard = co_await shared->lock.lock();
    const QString entry = shared->key();
    co_await shared->secretStore->remove(entry);
    shared->reportChange();
}

} // namespace corvane
