#pragma once

#include "common/async_mutex.h"
#include "network/discovery/known_devices/corvane_known_device_store.h"
#include "network/discovery/service/corvane_discovery_provider.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <vector>

namespace corvane {

// Finds the owner's other devices with every provider at once, merges the sightings and
// remembers each peer in the known-device store. Provider failures never fail a scan.
class CorvaneDiscoveryService : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds scanDuration{3000};

    // Owns the providers (mDNS first, then broadcast); borrows the store.
    CorvaneDiscoveryService(QString deviceId, std::shared_ptr<CorvaneKnownDeviceStore> knownDevices,
                            std::vector<std::unique_ptr<CorvaneDiscoveryProvider>> providers,
                            std::chrono::milliseconds duration = scanDuration,
                            QObject* parent = nullptr);
    ~CorvaneDiscoveryService() override;

    QCoro::Task<QList<CorvaneDiscoveredDevice>> scan();
    QCoro::Task<void> remember(CorvaneDiscoveredDevice device);
    QCoro::Task<QList<CorvaneKnownDevice>> getKnownDevices();
    QCoro::Task<void> stop();
    QCoro::Task<void> dispose();

signals:
    // Every accepted sighting, until disposed.
    void deviceFound(const corvane::CorvaneDiscoveredDevice& device);

private:
    QCoro::Task<void> _scanProvider(CorvaneDiscoveryProvider* provider,
                                    std::shared_ptr<DiscoveredDeviceTable> table);
    QCoro::Task<void> _handleDiscoveredDevice(CorvaneDiscoveredDevice device);

    QString m_deviceId;
    std::shared_ptr<CorvaneKnownDeviceStore> m_knownDevices;
    std::vector<std::unique_ptr<CorvaneDiscoveryProvider>> m_providers;
    std::chrono::milliseconds m_duration;
    // Held from `find` to `upsert`: two sightings of one device never both count as new.
    AsyncMutex m_rememberLock;
    bool m_disposed = false;
};

} // namespace corvane
