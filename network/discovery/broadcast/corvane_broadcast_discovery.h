#pragma once

#include "network/discovery/service/corvane_discovery_provider.h"

#include <QHostAddress>

#include <memory>

class QUdpSocket;

namespace corvane {

// One scan: broadcast a discovery request to port 39872 and collect the answers for the scan's
// duration. A scan that starts while one runs returns an empty list at once.
class CorvaneBroadcastDiscovery : public CorvaneDiscoveryProvider {
    Q_OBJECT

public:
    // `destination`, `destinationPort` and `bindAddress` are fixed for the product; tests pass
    // loopback ones.
    explicit CorvaneBroadcastDiscovery(
        QString deviceId, QHostAddress destination = QHostAddress(QHostAddress::Broadcast),
        quint16 destinationPort = 39872,
        QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4), QObject* parent = nullptr);
    ~CorvaneBroadcastDiscovery() override;

    CorvaneDiscoveryMethod method() const override { return CorvaneDiscoveryMethod::broadcast; }
    QCoro::Task<QList<CorvaneDiscoveredDevice>> scan(std::chrono::milliseconds duration) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> dispose() override;

private:
    void _closeSocket();

    QString m_deviceId;
    QHostAddress m_destination;
    quint16 m_destinationPort;
    QHostAddress m_bindAddress;
    std::unique_ptr<QUdpSocket> m_socket;
    bool m_scanning = false;
    bool m_channelClosed = false;
};

} // namespace corvane
