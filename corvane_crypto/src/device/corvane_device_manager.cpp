#include "corvane_crypto/src/device/corvane_device_manager.h"

#include "corvane_crypto/src/crypto/random.h"

#include <exception>
#include <memory>

namespace corvane {

namespace {

const QString deviceIdEntry = QStringLiteral("corvane.device_id");
const QString deviceNameEntry = QStringLiteral("corvane.device_name");

} // namespace

CorvaneDeviceManager::CorvaneDeviceManager(std::shared_ptr<SecretStore> secretStore,
                                           std::shared_ptr<const DeviceInfo> deviceInfo)
    : m_secretStore(std::move(secretStore))
    , m_deviceInfo(std::move(deviceInfo)) {}

QString CorvaneDeviceManager::defaultDeviceName() const {
    QString name;
    try {
        name = m_deviceInfo->computerName();
    } catch (const std::exception&) {
        // A failing query is no failure: the fixed name stands in.
    }
    return name.isEmpty() ? QStringLiteral("Windows PC") : name;
}

QCoro::Task<QString> CorvaneDeviceManager::_getDefaultDeviceName() {
    co_return defaultDeviceName();
}

QCoro::Task<std::optional<CorvaneDevice>> CorvaneDeviceManager::load() {
    const auto store = m_secretStore;
    const auto id = co_await store->read(deviceIdEntry);
    if (!id || id->isEmpty())
        co_return std::nullopt;
    co_return CorvaneDevice{*id, defaultDeviceName()};
}

QCoro::Task<CorvaneDevice> CorvaneDeviceManager::create() {
    const auto existing = co_await load();
    if (existing)
        co_return *existing;
    const auto store = m_secretStore;
    // Taken or made in one step of the store: two processes starting at once on a new
    // installation agree on one id. Set by the change, which may run on another thread.
    struct Outcome {
        QString id;
        bool made = false;
    };
    auto outcome = std::make_shared<Outcome>();
    auto takeOrMake = [outcome](std::optional<QString> stored) {
        outcome->made = !stored || stored->isEmpty();
        outcome->id = outcome->made ? uuidV4() : *stored;
        return std::optional<QString>(outcome->id);
    };
    co_await store->update(deviceIdEntry, std::move(takeOrMake));
    CorvaneDevice device{outcome->id, defaultDeviceName()};
    if (outcome->made)
        co_await store->write(deviceNameEntry, device.name);
    co_return device;
}

} // namespace corvane
