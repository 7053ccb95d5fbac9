/*
 * Finds other devices by sending one UDP request and gathering the answers until the scan's time
 * is up. Each scan opens its own socket; the read handler puts every accepted answer into a table
 * and announces it by signal, and the table becomes the scan's result. `m_scanning` and `m_socket`
 * tell whether a scan runs, and _closeSocket resets both on failure, on stop and at the end.
 */
#include "network/discovery/broadcast/corvane_broadcast_discovery.h"

#include "common/errors.h"
#include "network/discovery/broadcast/corvane_discovery_datagram.h"

#include <QCoroTimer>
#include <QNetworkDatagram>
#include <QPointer>
#include <QUdpSocket>

namespace corvane {

CorvaneBroadcastDiscovery::CorvaneBroadcastDiscovery(QString deviceId, QHostAddress destination,
                                                     quint16 destinationPort,
                                                     QHostAddress bindAddress, QObject* parent)
    : CorvaneDiscoveryProvider(parent)
    , m_deviceId(std::move(deviceId))
    , m_destination(std::move(destination))
    , m_destinationPort(destinationPort)
    , m_bindAddress(std::move(bindAddress)) {}

CorvaneBroadcastDiscovery::~CorvaneBroadcastDiscovery() = default;

// Does nothing to the socket when none is open, so stop() may be called at any time. Moving the
// socket out empties `m_socket` first; the socket itself is destroyed at the end of the block.
void CorvaneBroadcastDiscovery::_closeSocket() {
    if (auto socket = std::move(m_socket)) {
        socket->disconnect(this);
        socket->close();
    }
    m_scanning = false;
}

QCoro::Task<QList<CorvaneDiscoveredDevice>>
CorvaneBroadcastDiscovery::scan(std::chrono::milliseconds duration) {
    if (m_scanning)
        co_return QList<CorvaneDiscoveredDevice>{};
    m_scanning = true;
    // Shared with the read handler, which may run after this frame has returned nothing yet.
    auto table = std::make_shared<DiscoveredDeviceTable>();

    auto socket = std::make_unique<QUdpSocket>();
    QUdpSocket* const mine = socket.get();
    m_socket = std::move(socket);
    // Port 0 lets the system pick a free port. Responders answer to the port a request came from,
    // so it need not be known in advance.
    if (!mine->bind(m_bindAddress, 0)) {
        // The text is copied before _closeSocket destroys the socket that holds it.
        const QString problem = mine->errorString();
        _closeSocket();
        throw StateError(("Unable to bind a UDP socket: " + problem).toStdString());
    }
    connect(mine, &QUdpSocket::readyRead, this, [this, mine, table] {
        while (mine->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = mine->receiveDatagram();
            if (!datagram.isValid())
                break;
            const auto answer = discovery_datagram::readResponse(datagram.data(), m_deviceId);
            if (!answer)
                continue;
            // The address is the datagram's sender, the port the one named inside the answer.
            CorvaneDiscoveredDevice device{answer->deviceId, answer->deviceName,
                                           datagram.senderAddress().toString(), answer->port,
                                           nowUtc()};
            table->insert(device);
            // After dispose() the signal stays silent, while the table still fills for the scan's
            // result.
            if (!m_channelClosed)
                emit deviceFound(device);
        }
    });
    const qint64 sent = mine->writeDatagram(discovery_datagram::request(m_deviceId), m_destination,
                                            m_destinationPort);
    if (sent < 0) {
        const QString problem = mine->errorString();
        _closeSocket();
        throw StateError(("Unable to send the discovery request: " + problem).toStdString());
    }

    // This object may be destroyed during the wait. `self` is then null, and only the local table
    // is touched afterwards.
    QPointer self(this);
    co_await QCoro::sleepFor(duration);
    // A stop meanwhile may have closed this scan's socket, or a new scan opened its own.
    if (self && self->m_socket.get() == mine)
        self->_closeSocket();
    // stop() does not shorten the wait: a stopped scan returns after its full duration with the
    // devices found before the stop.
    co_return table->devices();
}

QCoro::Task<void> CorvaneBroadcastDiscovery::stop() {
    _closeSocket();
    co_return;
}

QCoro::Task<void> CorvaneBroadcastDiscovery::dispose() {
    co_await stop();
    m_channelClosed = true;
}

} // namespace corvane
