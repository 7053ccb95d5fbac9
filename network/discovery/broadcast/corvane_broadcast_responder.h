#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QObject>

#include <memory>
#include <optional>

class QUdpSocket;

namespace corvane {

// While started, answers discovery requests on UDP port 39872 with this device's id, name (when
// it has one to give) and WebSocket port. Knows nothing of owners: the handshake weeds out
// other owners' devices.
class CorvaneBroadcastResponder : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 defaultUdpPort = 39872;

    // `bindAddress` and `udpPort` are fixed for the product; tests pass loopback ones.
    CorvaneBroadcastResponder(QString deviceId, std::optional<QString> deviceName, int port = 39871,
                              QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4),
                              quint16 udpPort = defaultUdpPort, QObject* parent = nullptr);
    ~CorvaneBroadcastResponder() override;

    // Binds the port; StateError when it cannot. A second start does nothing.
    QCoro::Task<void> start();
    QCoro::Task<void> stop();
    bool isStarted() const { return m_socket != nullptr; }
    // The name of the next answers; nothing leaves it out.
    void setDeviceName(std::optional<QString> deviceName) { m_deviceName = std::move(deviceName); }

private:
    void _answerPending();

    QString m_deviceId;
    std::optional<QString> m_deviceName;
    int m_port;
    QHostAddress m_bindAddress;
    quint16 m_udpPort;
    std::unique_ptr<QUdpSocket> m_socket;
};

} // namespace corvane
