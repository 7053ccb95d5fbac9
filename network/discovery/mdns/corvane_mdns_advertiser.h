#pragma once

#include "platform/dns_sd.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace corvane {

// Publishes this device's WebSocket endpoint as "_corvane._tcp" while started, with its name
// when it has one to give.
class CorvaneMdnsAdvertiser {
public:
    CorvaneMdnsAdvertiser(std::shared_ptr<DnsSd> dnsSd, QString deviceId,
                          std::optional<QString> deviceName, int port = 39871);
    ~CorvaneMdnsAdvertiser();

    // Failures of the platform's advertiser are raised. A second start does nothing.
    QCoro::Task<void> start();
    QCoro::Task<void> stop();
    bool isStarted() const { return m_advertiser != nullptr; }
    // Publishes the service again with this name (nothing: none) when it differs and the
    // service is published; otherwise only the next start uses it.
    QCoro::Task<void> setDeviceName(std::optional<QString> deviceName);

private:
    std::shared_ptr<DnsSd> m_dnsSd;
    QString m_deviceId;
    std::optional<QString> m_deviceName;
    int m_port;
    std::shared_ptr<DnsSdAdvertiser> m_advertiser;
    // Outlives this object in a start that is still waiting for the platform.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace corvane
