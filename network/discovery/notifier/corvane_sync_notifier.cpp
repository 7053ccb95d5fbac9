#include "network/discovery/notifier/corvane_sync_notifier.h"

#include "common/async.h"
#include "common/console.h"
#include "common/errors.h"
#include "corvane_crypto/src/bytes/bytes.h"
#include "corvane_crypto/src/channel/channel_crypto.h"
#include "corvane_crypto/src/crypto/random.h"

#include <QByteArrayView>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <optional>

namespace corvane {

namespace {

using Json = nlohmann::ordered_json;

// 32 bytes written as 64 lower-case hex digits, or nothing: one text per value, so that no
// second spelling of a recorded notification exists.
std::optional<QByteArray> lowerHex32(const Json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_string())
        return std::nullopt;
    const std::string& text = found->get_ref<const std::string&>();
    if (text.size() != 2 * CorvaneSyncNotifier::nonceSize ||
        !std::all_of(text.cbegin(), text.cend(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return std::nullopt;
    return QByteArray::fromHex(QByteArray::fromStdString(text));
}

} // namespace

CorvaneSyncNotifier::CorvaneSyncNotifier(QString ownerId, std::shared_ptr<const OwnerKey> ownerKey,
                                         Callback callback, Endpoints endpoints, Clock clock,
                                         QObject* parent)
    : QObject(parent)
    , m_ownerId(std::move(ownerId))
    , m_ownerKey(std::move(ownerKey))
    , m_callback(std::move(callback))
    , m_endpoints(std::move(endpoints))
    , m_clock(std::move(clock)) {
    if (!m_ownerKey)
        throw ArgumentError("ownerKey", "A change notifier needs the owner key.");
}

CorvaneSyncNotifier::~CorvaneSyncNotifier() = default;

QByteArray CorvaneSyncNotifier::clearDatagram(const QString& ownerId) {
    Json json = Json::object();
    json["action"] = "requestSync";
    json["ownerId"] = ownerId.toStdString();
    return QByteArray::fromStdString(json.dump());
}

QByteArray CorvaneSyncNotifier::taggedDatagram(const OwnerKey& ownerKey, QByteArrayView nonce) {
    const PeerTag tag = peerTag(ownerKey, PeerTagPurpose::notification, nonce);
    Json json = Json::object();
    json["action"] = "requestSync";
    json["nonce"] = bytesToHex(nonce).toStdString();
    json["tag"] = bytesToHex(QByteArrayView(tag.data(), qsizetype(tag.size()))).toStdString();
    return QByteArray::fromStdString(json.dump());
}

QByteArray CorvaneSyncNotifier::taggedDatagram(const OwnerKey& ownerKey) {
    // Fresh each time, so that two notifications of one owner share nothing a listener sees.
    std::array<std::uint8_t, nonceSize> nonce{};
    randomBytes(nonce);
    return taggedDatagram(ownerKey, QByteArrayView(nonce.data(), qsizetype(nonce.size())));
}

bool CorvaneSyncNotifier::_isOwnersNotification(const QByteArray& data) const {
    if (!QByteArrayView(data).isValidUtf8())
        return false;
    const auto json = Json::parse(data.constBegin(), data.constEnd(), nullptr, false);
    if (!json.is_object())
        return false;
    const auto action = json.find("action");
    if (action == json.end() || *action != "requestSync")
        return false;
    const auto nonce = lowerHex32(json, "nonce");
    const auto tagBytes = lowerHex32(json, "tag");
    if (nonce && tagBytes) {
        PeerTag tag{};
        std::copy(tagBytes->cbegin(), tagBytes->cend(), tag.begin());
        if (isPeerTag(*m_ownerKey, PeerTagPurpose::notification, *nonce, tag))
            return true;
    }
    // First-version devices name the owner; the trust rule guards the sync that follows.
    const auto owner = json.find("ownerId");
    return owner != json.end() && owner->is_string() &&
           QString::fromStdString(owner->get<std::string>()) == m_ownerId;
}

QCoro::Task<void> CorvaneSyncNotifier::start() {
    if (m_socket)
        co_return;
    auto socket = std::make_unique<QUdpSocket>();
    // Shared, so that several listeners on one machine (an app and the command-line tool) all
    // receive the group's datagrams.
    if (!socket->bind(m_endpoints.bindAddress, m_endpoints.port,
                      QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        throw StateError(QStringLiteral("Unable to bind UDP port %1: %2")
                             .arg(m_endpoints.port)
                             .arg(socket->errorString())
                             .toStdString());
    if (m_endpoints.group.isMulticast() && !socket->joinMulticastGroup(m_endpoints.group))
        throw StateError(QStringLiteral("Unable to join the multicast group %1: %2")
                             .arg(m_endpoints.group.toString(), socket->errorString())
                             .toStdString());
    connect(socket.get(), &QUdpSocket::readyRead, this, &CorvaneSyncNotifier::_receivePending);
    m_socket = std::move(socket);
}

QCoro::Task<void> CorvaneSyncNotifier::stop() {
    m_heldBack.clear();
    if (auto socket = std::move(m_socket)) {
        socket->disconnect(this);
        socket->close();
    }
    co_return;
}

void CorvaneSyncNotifier::_receivePending() {
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid())
            break;
        startDetached(_handleDatagram(datagram.data(), datagram.senderAddress().toString()),
                      QStringLiteral("Corvane sync notification"));
    }
}

QCoro::Task<void> CorvaneSyncNotifier::_handleDatagram(QByteArray data, QString sender) {
    try {
        if (!_isOwnersNotification(data))
            co_return;
        // Test and update with no wait between: datagrams arriving together make one sync.
        const auto now = m_clock();
        const auto last = m_lastRequests.constFind(sender);
        if (last != m_lastRequests.cend() && now - *last < minimumInterval) {
            _syncWhenIntervalEnds(sender, minimumInterval - (now - *last));
            co_return;
        }
        co_await _sync(sender);
    } catch (...) {
        // A bad datagram is no failure.
    }
}

// Held back, not dropped: the change it announces may have been saved after the last sync
// began, and would otherwise wait for the next scheduled pass. One more sync per sender at the
// end of its interval covers every notification held back meanwhile.
void CorvaneSyncNotifier::_syncWhenIntervalEnds(const QString& sender,
                                                std::chrono::steady_clock::duration wait) {
    if (m_heldBack.contains(sender))
        return;
    m_heldBack.insert(sender);
    QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(wait), this, [this, sender] {
        if (m_heldBack.remove(sender) && isStarted())
            startDetached(_sync(sender), QStringLiteral("Corvane sync notification"));
    });
}

QCoro::Task<void> CorvaneSyncNotifier::_sync(QString sender) {
    m_lastRequests.insert(sender, m_clock());
    const auto callback = m_callback; // this object may go while the sync runs
    const int port = m_endpoints.peerPort;
    try {
        co_await callback(sender, port);
    } catch (...) {
        // A failed sync was the callback's business.
    }
}

QCoro::Task<void> CorvaneSyncNotifier::requestSync(QList<CorvaneKnownDevice> devices,
                                                   FirstVersionPeers firstVersion) {
    const QByteArray tagged = taggedDatagram(*m_ownerKey);
    const QByteArray clear = clearDatagram(m_ownerId);
    const quint16 port = m_endpoints.port;
    QUdpSocket socket;
    if (!socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0))
        throw StateError(("Unable to bind a UDP socket: " + socket.errorString()).toStdString());
    // The direct datagrams go out whatever becomes of this one: they are what still works where
    // multicast has no route. Its failure is reported once they have been sent.
    std::optional<QString> multicastFailure;
    const bool toGroup =
        socket.writeDatagram(tagged, m_endpoints.group, port) >= 0 &&
        (!firstVersion.anyone || socket.writeDatagram(clear, m_endpoints.group, port) >= 0);
    if (!toGroup) {
        multicastFailure = QStringLiteral("Unable to send to %1:%2: %3")
                               .arg(m_endpoints.group.toString())
                               .arg(port)
                               .arg(socket.errorString());
        consoleLine(QStringLiteral("[UDP] ") + *multicastFailure);
    }
    for (const auto& device : devices) {
        consoleLine(QStringLiteral("[UDP] Sending to %1:%2").arg(device.host).arg(device.port));
        const QHostAddress address(device.host);
        if (address.isNull()) {
            // One unusable record must not keep the devices after it from being told.
            consoleLine(
                QStringLiteral("[UDP] Skipping %1: not a numeric IP address").arg(device.host));
            continue;
        }
        const qint64 sent = socket.writeDatagram(tagged, address, port);
        consoleLine(QStringLiteral("[UDP] send returned: %1").arg(std::max<qint64>(sent, 0)));
        if (firstVersion.accepts(device.deviceId)) {
            const qint64 clearSent = socket.writeDatagram(clear, address, port);
            consoleLine(QStringLiteral("[UDP] send returned: %1 (first version)")
                            .arg(std::max<qint64>(clearSent, 0)));
        }
    }
    socket.close();
    if (multicastFailure)
        throw StateError(multicastFailure->toStdString());
    co_return;
}

} // namespace corvane
