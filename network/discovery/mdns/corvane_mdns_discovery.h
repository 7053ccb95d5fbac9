#pragma once

#include "network/discovery/service/corvane_discovery_provider.h"
#include "platform/dns_sd.h"

#include <memory>

namespace corvane {

// Browses "_corvane._tcp" during a scan, resolves what it finds and announces each peer that
// names a device id and an address it can be dialled at. A scan lists a peer seen at an IPv4
// address at that one alone. The browser runs only inside a scan.
class CorvaneMdnsDiscovery : public CorvaneDiscoveryProvider {
    Q_OBJECT

public:
    CorvaneMdnsDiscovery(std::shared_ptr<DnsSd> dnsSd, QString deviceId, QObject* parent = nullptr);
    ~CorvaneMdnsDiscovery() override;

    CorvaneDiscoveryMethod method() const override { return CorvaneDiscoveryMethod::mdns; }
    QCoro::Task<void> start();
    QCoro::Task<QList<CorvaneDiscoveredDevice>> scan(std::chrono::milliseconds duration) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> dispose() override;
    bool isStarted() const { return m_started; }

private:
    void _handleFound(const DnsSdService& service);
    void _handleResolved(const DnsSdService& service);

    std::shared_ptr<DnsSd> m_dnsSd;
    QString m_deviceId;
    std::shared_ptr<DnsSdBrowser> m_browser;
    QList<QMetaObject::Connection> m_subscription;
    bool m_started = false;
    bool m_channelClosed = false;
};

} // namespace corvane
