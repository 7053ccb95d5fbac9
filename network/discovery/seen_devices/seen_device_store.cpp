#include "network/discovery/seen_devices/seen_device_store.h"

#include "network/discovery/device_records/device_record_list.h"

#include <algorithm>

namespace corvane {

namespace {

const DeviceRecordFormat format{"Invalid seen devices data", "seen device"};

// Makes room in a full list for `device` by dropping the record that matters least: the
// unverified one seen longest ago, or, for a verified newcomer only, the verified one seen
// longest ago. False when no record may go for it.
bool makeRoom(QList<SeenDevice>& devices, const SeenDevice& device) {
    while (devices.size() >= SeenDeviceStore::maxDevices) {
        auto oldest = devices.end();
        for (auto it = devices.begin(); it != devices.end(); ++it) {
            const bool mayGo = !it->verified || device.verified;
            // An unverified record goes before any verified one, whatever its age.
            const bool better = oldest == devices.end() || (oldest->verified != it->verified
                                                                ? oldest->verified
                                                                : it->lastSeen < oldest->lastSeen);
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

    QString key() const { return QStringLiteral("corvane.seen_devices.") + ownerId; }
};

SeenDeviceStore::SeenDeviceStore(QString ownerId, std::shared_ptr<SecretStore> secretStore,
                                 std::function<Instant()> clock)
    : m_shared(std::make_shared<Shared>(
          Shared{std::move(ownerId), std::move(secretStore), std::move(clock), {}, {}})) {}

QString SeenDeviceStore::key() const {
    return m_shared->key();
}

QCoro::Task<QList<SeenDevice>> SeenDeviceStore::_load(std::shared_ptr<Shared> shared) {
    const QString entry = shared->key();
    const auto text = co_await shared->secretStore->read(entry);
    auto parsed = parseDeviceRecords<SeenDevice>(text, format);
    shared->dropped.report(parsed.dropped);
    co_return std::move(parsed.records);
}

QCoro::Task<QList<SeenDevice>> SeenDeviceStore::loadAll() {
    const auto shared = m_shared;
    const auto guard = co_await shared->lock.lock();
    auto devices = co_await _load(shared);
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

QCoro::Task<std::optional<SeenDevice>> SeenDeviceStore::record(QString deviceId, QString deviceName,
                                                               bool proven) {
    const auto shared = m_shared;
    const Instant now = shared->clock();
    SeenDevice seen{std::move(deviceId), std::move(deviceName), proven, now, now};
    // What this store writes must read again, or the next read would drop it.
    SeenDevice::fromJson(seen.toJson());
    const auto guard = co_await shared->lock.lock();

    // The change may run on another thread; what it found is read once the update is back.
    auto before = std::make_shared<std::optional<SeenDevice>>();
    std::function<bool(QList<SeenDevice>&)> change = [seen, before](QList<SeenDevice>& devices) {
        const auto existing = std::find_if(devices.begin(), devices.end(), [&](const auto& d) {
            return d.deviceId == seen.deviceId;
        });
        if (existing == devices.end()) {
            *before = std::nullopt;
            if (!makeRoom(devices, seen))
                return false;
            devices.append(seen);
            return true;
        }
        *before = *existing;
        const bool sameFacts =
            existing->deviceName == seen.deviceName && (existing->verified || !seen.verified);
        if (sameFacts && seen.lastSeen - existing->lastSeen < lastSeenResolution)
            return false;
        existing->deviceName = seen.deviceName;
        existing->verified = existing->verified || seen.verified;
        existing->lastSeen = seen.lastSeen;
        return true;
    };
    auto dropped = std::make_shared<QStringList>();
    auto rewrite = rewriteDeviceRecords(format, std::move(change), dropped);
    const QString entry = shared->key();
    try {
        co_await shared->secretStore->update(entry, std::move(rewrite));
    } catch (const UnchangedDeviceRecords&) {
    }
    shared->dropped.report(*dropped);
    co_return *before;
}

QCoro::Task<void> SeenDeviceStore::clear() {
    const auto shared = m_shared;
    const auto guard = co_await shared->lock.lock();
    const QString entry = shared->key();
    co_await shared->secretStore->remove(entry);
}

} // namespace corvane
