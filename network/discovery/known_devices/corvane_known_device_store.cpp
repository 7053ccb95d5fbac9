#include "network/discovery/known_devices/corvane_known_device_store.h"

#include "common/errors.h"

#include <algorithm>

namespace corvane {

struct CorvaneKnownDeviceStore::Shared {
    QString ownerId;
    std::shared_ptr<SecretStore> secretStore;
    std::function<Instant()> clock;
    AsyncMutex lock;

    QString key() const { return QStringLiteral("corvane.known_devices.") + ownerId; }
};

CorvaneKnownDeviceStore::CorvaneKnownDeviceStore(QString ownerId,
                                                 std::shared_ptr<SecretStore> secretStore,
                                                 std::function<Instant()> clock)
    : m_shared(std::make_shared<Shared>(
          Shared{std::move(ownerId), std::move(secretStore), std::move(clock), {}})) {}

QString CorvaneKnownDeviceStore::key() const {
    return m_shared->key();
}

QCoro::Task<QList<CorvaneKnownDevice>>
CorvaneKnownDeviceStore::_load(std::shared_ptr<Shared> shared) {
    const auto text = co_await shared->secretStore->read(shared->key());
    if (!text || text->isEmpty())
        co_return QList<CorvaneKnownDevice>{};
    nlohmann::ordered_json json;
    try {
        json = nlohmann::ordered_json::parse(text->toStdString());
    } catch (const nlohmann::json::parse_error&) {
        throw FormatError("Invalid known devices data");
    }
    if (!json.is_array())
        throw FormatError("Invalid known devices data");
    QList<CorvaneKnownDevice> devices;
    for (const auto& element : json) {
        if (element.is_object())
            devices.append(CorvaneKnownDevice::fromJson(element));
    }
    co_return devices;
}

QCoro::Task<void> CorvaneKnownDeviceStore::_save(std::shared_ptr<Shared> shared,
                                                 QList<CorvaneKnownDevice> list) {
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (const auto& device : list)
        json.push_back(device.toJson());
    co_await shared->secretStore->write(shared->key(), QString::fromStdString(json.dump()));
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
    for (const auto& device : devices) {
        if (device.deviceId == deviceId)
            co_return device;
    }
    co_return std::nullopt;
}

QCoro::Task<void> CorvaneKnownDeviceStore::upsert(CorvaneKnownDevice device) {
    const auto shared = m_shared;
    const auto guard = co_await shared->lock.lock();
    auto devices = co_await _load(shared);
    const auto existing =
        std::find_if(devices.begin(), devices.end(), [&](const CorvaneKnownDevice& known) {
            return known.deviceId == device.deviceId;
        });
    if (existing != devices.end())
        *existing = std::move(device);
    else
        devices.append(std::move(device));
    co_await _save(shared, std::move(devices));
}

QCoro::Task<void> CorvaneKnownDeviceStore::cleanup() {
    const auto shared = m_shared;
    const auto guard = co_await shared->lock.lock();
    auto devices = co_await _load(shared);
    const Instant now = shared->clock();
    constexpr auto maximumAge = std::chrono::days(30);
    devices.removeIf(
        [&](const CorvaneKnownDevice& device) { return now - device.lastSeen > maximumAge; });
    co_await _save(shared, std::move(devices));
}

QCoro::Task<void> CorvaneKnownDeviceStore::clear() {
    const auto shared = m_shared;
    const auto guard = co_await shared->lock.lock();
    co_await shared->secretStore->remove(shared->key());
}

} // namespace corvane
