#include "network/discovery/service/corvane_discovery_service.h"

#include "common/console.h"
#include "common/errors.h"

#include <QPointer>

namespace corvane {

namespace {

const QString defaultDeviceName = QStringLiteral("Corvane Device");

// A sighting is held to the rules the known-device reader applies, before anything stores it:
// a record that does not read would be dropped again at the next read. Without a usable
// address and port it is ignored (with a line, so a misbehaving neighbour can be found); an
// empty name counts as none.
std::optional<CorvaneDiscoveredDevice> usableSighting(CorvaneDiscoveredDevice device,
                                                      const QString& ownDeviceId) {
    if (device.deviceId == ownDeviceId)
        return device; // listed by a scan, never stored
    const char* problem = device.host.isEmpty() ? "it gives no host"
                          : (device.port < 1 || device.port > 65535)
                              ? "the port is outside 1 to 65535"
                              : nullptr;
    if (problem) {
        consoleLine(QStringLiteral("Corvane discovery ignored %1 at %2:%3: %4")
                        .arg(device.deviceId.value_or(QStringLiteral("a device")), device.host)
                        .arg(device.port)
                        .arg(QLatin1String(problem)));
        return std::nullopt;
    }
    if (device.deviceName && device.deviceName->isEmpty())
        device.deviceName.reset();
    return device;
}

} // namespace

CorvaneDiscoveryService::CorvaneDiscoveryService(
    QString deviceId, std::shared_ptr<CorvaneKnownDeviceStore> knownDevices,
    std::vector<std::unique_ptr<CorvaneDiscoveryProvider>> providers,
    std::chrono::milliseconds duration, QObject* parent)
    : QObject(parent)
    , m_deviceId(std::move(deviceId))
    , m_knownDevices(std::move(knownDevices))
    , m_providers(std::move(providers))
    , m_duration(duration) {}

CorvaneDiscoveryService::~CorvaneDiscoveryService() = default;

QCoro::Task<QList<CorvaneDiscoveredDevice>> CorvaneDiscoveryService::scan() {
    if (m_disposed)
        throw StateError("The discovery service has been disposed.");
    auto table = std::make_shared<DiscoveredDeviceTable>();
    // Every provider starts at once; each one's list is handled as it arrives.
    std::vector<QCoro::Task<void>> running;
    running.reserve(m_providers.size());
    for (const auto& provider : m_providers)
        running.push_back(_scanProvider(provider.get(), table));
    for (auto& task : running)
        co_await std::move(task);
    co_return table->devices();
}

QCoro::Task<void>
CorvaneDiscoveryService::_scanProvider(CorvaneDiscoveryProvider* provider,
                                       std::shared_ptr<DiscoveredDeviceTable> table) {
    QPointer self(this);
    QPointer guardedProvider(provider);
    try {
        const auto devices = co_await provider->scan(m_duration);
        for (const auto& sighting : devices) {
            if (!self)
                co_return;
            const auto device = usableSighting(sighting, m_deviceId);
            if (!device)
                continue;
            table->insert(*device);
            co_await self->_handleDiscoveredDevice(*device);
        }
    } catch (const std::exception&) {
        // This provider's list ends here; the others go on.
    }
}

QCoro::Task<void> CorvaneDiscoveryService::_handleDiscoveredDevice(CorvaneDiscoveredDevice device) {
    if (device.deviceId == m_deviceId)
        co_return;
    if (!m_disposed)
        emit deviceFound(device);
    if (!device.deviceId || device.deviceId->isEmpty())
        co_return;
    const auto store = m_knownDevices;
    const auto guard = co_await m_rememberLock.lock();
    const auto known = co_await store->find(*device.deviceId);
    // A device that gives no name is called by its id; the real name, which a proven sync
    // connection stores, stays.
    const bool named =
        device.deviceName && *device.deviceName != fallbackDeviceName(*device.deviceId);
    const bool replacesName =
        known && device.deviceName && (named || known->deviceName == defaultDeviceName);
    // Named before awaiting: GCC 12 mishandles temporaries in an expression that co_awaits.
    const CorvaneKnownDevice record =
        known
            ? known->copyWith(replacesName ? *device.deviceName : known->deviceName, device.host,
                              device.discoveredAt, device.port)
            : CorvaneKnownDevice{*device.deviceId,    device.deviceName.value_or(defaultDeviceName),
                                 device.host,         device.port,
                                 device.discoveredAt, device.discoveredAt,
                                 std::nullopt};
    co_await store->upsert(record);
}

QCoro::Task<void> CorvaneDiscoveryService::remember(CorvaneDiscoveredDevice device) {
    auto usable = usableSighting(std::move(device), m_deviceId);
    if (usable)
        co_await _handleDiscoveredDevice(std::move(*usable));
}

QCoro::Task<QList<CorvaneKnownDevice>> CorvaneDiscoveryService::getKnownDevices() {
    const auto store = m_knownDevices;
    auto devices = co_await store->loadAll();
    co_return devices;
}

QCoro::Task<void> CorvaneDiscoveryService::stop() {
    co_return;
}

QCoro::Task<void> CorvaneDiscoveryService::dispose() {
    QPointer self(this);
    co_await stop();
    for (std::size_t i = 0; self && i < m_providers.size(); ++i) {
        CorvaneDiscoveryProvider* provider = m_providers[i].get();
        co_await provider->dispose();
    }
    if (self)
        m_disposed = true;
}

} // namespace corvane
