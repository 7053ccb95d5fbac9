/*
 * Keeps one owner's known devices as a single list in the secret store. Each public coroutine
 * copies the shared state pointer and waits for its mutex before it touches the stored text; reads
 * then go through _load and edits through _update. Those two helpers take no lock, so whoever
 * calls them must already hold it.
 */
#include "network/discovery/known_devices/corvane_known_device_store.h"

#include "network/discovery/device_records/device_record_list.h"

#include <algorithm>

namespace corvane {

namespace {

const DeviceRecordFormat format{"Invalid known devices data", "known device"};

} // namespace

struct CorvaneKnownDeviceStore::Shared {
    QString ownerId;
    std::shared_ptr<SecretStore> secretStore;
    std::function<Instant()> clock;
    AsyncMutex lock;
    // Every pass reads the list: each dropped record is named once.
    DroppedRecordLog dropped;

    QString key() const { return QStringLiteral("corvane.known_devices.") + ownerId; }
};

// Shared is an aggregate: these values must follow the order of its fields, with the mutex and the
// log last.
CorvaneKnownDeviceStore::CorvaneKnownDeviceStore(QString ownerId,
                                                 std::shared_ptr<SecretStore> secretStore,
                                                 std::function<Instant()> clock)
    : m_shared(std::make_shared<Shared>(
          Shared{std::move(ownerId), std::move(secretStore), std::move(clock), {}, {}})) {}

QString CorvaneKnownDeviceStore::key() const {
    return m_shared->key();
}

// Static and given the state by value, so nothing after the wait depends on a store object that
// may be gone.
QCoro::Task<QList<CorvaneKnownDevice>>
CorvaneKnownDeviceStore::_load(std::shared_ptr<Shared> shared) {
    const auto text = co_await shared->secretStore->read(shared->key());
    auto parsed = parseDeviceRecords<CorvaneKnownDevice>(text, format);
    shared->dropped.report(parsed.dropped);
    // A member of a local is not moved implicitly on return, hence the explicit move.
    co_return std::move(parsed.records);
}

QCoro::Task<void>
CorvaneKnownDeviceStore::_update(std::shared_ptr<Shared> shared,
                                 std::function<void(QList<CorvaneKnownDevice>&)> change) {
    // One step of the secret store: a node and a command in another process may both write.
    // The update may run on another thread: the dropped records are logged once it is back.
    auto dropped = std::make_shared<QStringList>();
    // Returning true means UnchangedDeviceRecords is not thrown here: even an identical list is
    // written back, which also clears unreadable records out of the stored text.
    std::function<bool(QList<CorvaneKnownDevice>&)> alwaysWritten =
        [change = std::move(change)](QList<CorvaneKnownDevice>& devices) {
            change(devices);
            return true;
        };
    auto rewrite = rewriteDeviceRecords(format, std::move(alwaysWritten), dropped);
    co_await shared->secretStore->update(shared->key(), std::move(rewrite));
    // Reached only when the update succeeds; if it throws, the dropped records go unreported by
    // this pass.
    shared->dropped.report(*dropped);
}

QCoro::Task<QList<CorvaneKnownDevice>> CorvaneKnownDeviceStore::loadAll() {
    const auto shared = m_shared;
    const auto guard = co_await shared->lock.lock();
    auto devices = co_await _load(shared);
    co_return devices;
}

QCoro::Task<std::optional<CorvaneKnownDevice>> CorvaneKnownDeviceStore::find(QString deviceId) {
    const auto shared = m_shared;
    const auto guard = co_await shared->lock.lock();
    const auto devices = co_await _load(shared);
    // The first match wins, which is also the record upsert would replace if an id were stored
    // twice.
    for (const auto& device : devices) {
        if (device.deviceId == deviceId)
            co_return device;
    }
    co_return std::nullopt;
}

QCoro::Task<void> CorvaneKnownDeviceStore::upsert(CorvaneKnownDevice device) {
    // What this store writes must read again, or the next read would drop it.
    CorvaneKnownDevice::fromJson(device.toJson());
    const auto shared = m_shared;
    const auto guard = co_await shared->lock.lock();
    auto change = [device = std::move(device)](QList<CorvaneKnownDevice>& devices) {
        const auto existing =
            std::find_if(devices.begin(), devices.end(), [&](const CorvaneKnownDevice& known) {
                return known.deviceId == device.deviceId;
            });
        // The whole record is replaced, firstSeen and lastConnected included, so a caller that
        // wants to keep them builds the new record from the stored one with copyWith.
        if (existing != devices.end())
            *existing = device;
        else
            devices.append(device);
    };
    co_await _update(shared, std::move(change));
}

QCoro::Task<void> CorvaneKnownDeviceStore::cleanup() {
    const auto shared = m_shared;
    const auto guard = co_await shared->lock.lock();
    // The clock is read once, after the lock is held, so every record is measured against the same
    // instant.
    auto change = [now = shared->clock()](QList<CorvaneKnownDevice>& devices) {
        constexpr auto maximumAge = std::chrono::days(30);
        // The comparison is strict: a device last seen exactly 30 days ago stays, one second more
        // and it goes. A lastSeen in the future gives a negative age and stays.
        devices.removeIf(
            [&](const CorvaneKnownDevice& device) { return now - device.lastSeen > maximumAge; });
    };
    co_await _update(shared, std::move(change));
}

QCoro::Task<void> CorvaneKnownDeviceStore::clear() {
    const auto shared = m_shared;
    const auto guard = co_await shared->lock.lock();
    // Nothing is parsed here, so this works even on a text that is no JSON array, which makes the
    // other operations fail.
    co_await shared->secretStore->remove(shared->key());
}

} // namespace corvane
