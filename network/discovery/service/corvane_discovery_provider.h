#pragma once

#include "network/discovery/service/corvane_discovered_device.h"
#include "network/discovery/service/corvane_discovery_method.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>

namespace corvane {

// One way of finding peers. Every accepted sighting is also announced on `deviceFound` until
// the provider is disposed.
class CorvaneDiscoveryProvider : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual CorvaneDiscoveryMethod method() const = 0;
    // The devices found within `duration`.
    virtual QCoro::Task<QList<CorvaneDiscoveredDevice>>
    scan(std::chrono::milliseconds duration) = 0;
    virtual QCoro::Task<void> stop() = 0;
    // Stops, then closes the device channel: nothing is announced afterwards.
    virtual QCoro::Task<void> dispose() = 0;

signals:
    void deviceFound(const corvane::CorvaneDiscoveredDevice& device);
};

} // namespace corvane
