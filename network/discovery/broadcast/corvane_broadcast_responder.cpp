/*
 * Listens on a UDP port and answers each discovery request from another device with this device's
 * id, name and port. start() binds the socket and stop() drops it, and holding a socket is what
 * counts as being started. The event loop calls _answerPending when datagrams arrive, and the
 * datagram functions decide which to answer and build the reply.
 */
#include "network/discovery/broadcast/corvane_broadcast_responder.h"

#include "common/errors.h"
#include "network/discovery/broadcast/corvane_discovery_datagram.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace corvane {

CorvaneBroadcastResponder::CorvaneBroadcastResponder(QString deviceId,
                                                     std::optional<QString> deviceName, int port,
                                                     QHostAddress bindAddress, quint16 udpPort,
                                                     QObject* parent)
    : QObject(parent)
    , m_deviceId(std::move(deviceId))
    , m_deviceName(std::move(deviceName))
    , m_port(port)
    , m_bindAddress(std::move(bindAddress))
    , m_udpPort(udpPort) {}

CorvaneBroadcastResponder::~CorvaneBroadcastResponder() = default;

QCoro::Task<void> CorvaneBroadcastResponder::start() {
    if (m_socket)
        co_return;
    // Kept in a local until the bind succeeds, so a failed start leaves the responder stopped and
    // start() can be tried again. The error reaches the caller through the awaited task.
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(m_bindAddress, m_udpPort))
        throw StateError(QStringLiteral("Unable to bind UDP port %1: %2")
                             .arg(m_udpPort)
                             .arg(socket->errorString())
                             .toStdString());
    connect(socket.get(), &QUdpSocket::readyRead, this, &CorvaneBroadcastResponder::_answerPending);
    m_socket = std::move(socket);
}

QCoro::Task<void> CorvaneBroadcastResponder::stop() {
    if (auto socket = std::move(m_socket)) {
        // No further reads reach _answerPending, even while the socket closes.
        socket->disconnect(this);
        socket->close();
    }
    co_return;
}

void CorvaneBroadcastResponder::_answerPending() {
    // One readyRead may stand for several datagrams, so the queue is emptied here.
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid())
            break;
        // A broadcast can come back to the device that sent it; the id check drops this device's
        // own requests.
        if (!discovery_datagram::isRequestToAnswer(datagram.data(), m_deviceId))
            continue;
        // Goes straight to the address and port the request came from, which is the scanning
        // socket, and not to the broadcast address. The name is read for each answer, so a change
        // needs no restart.
        m_socket->writeDatagram(discovery_datagram::response(m_deviceId, m_deviceName, m_port),
                                datagram.senderAddress(),
                                static_cast<quint16>(datagram.senderPort()));
    }
}

} // namespace corvane
