// A change notification as the started notifier receives it, over loopback: the bytes come from
// 127.0.0.1, then the owner's own notification from 127.0.0.2 marks the end (datagrams are
// handled in order). The notifier asks for a sync exactly for a UTF-8 JSON object whose
// "action" is "requestSync" and that either carries a 32-byte "nonce" and its notification
// "tag" under the owner key (64 lower-case hex digits each), or names the owner's "ownerId";
// anything else is ignored.
#include "corvane_crypto/src/channel/channel_crypto.h"
#include "network/discovery/notifier/corvane_sync_notifier.h"
#include "tests/fuzz/fuzz_target.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QUdpSocket>

#include <nlohmann/json.hpp>

using namespace corvane;
using namespace corvane::fuzz;

namespace {

std::shared_ptr<const OwnerKey> ownerKeyOf(std::uint8_t fill) {
    std::array<std::uint8_t, 32> seed{};
    seed.fill(fill);
    return std::make_shared<const OwnerKey>(OwnerKey::fromSeed(Key(seed)));
}

const QString owner = QStringLiteral("9a8b7c6d5e4f");
const std::shared_ptr<const OwnerKey> ownerKey = ownerKeyOf(0x3c);
const QHostAddress loopback(QHostAddress::LocalHost);
const QHostAddress markerAddress(QStringLiteral("127.0.0.2"));
constexpr int peerPort = 39871;
// The largest UDP payload over IPv4; a longer input is cut there.
constexpr qsizetype maximumDatagram = 65507;

struct Listener {
    QStringList syncs;
    // Every reading of the clock is an hour on: the rate limit never holds a sync back here.
    std::chrono::steady_clock::time_point now{};
    std::unique_ptr<CorvaneSyncNotifier> notifier;
    QUdpSocket sender;
    QUdpSocket marker;
    quint16 port = 0;

    Listener() {
        QUdpSocket probe;
        if (!probe.bind(loopback, 0))
            fail("no loopback UDP port");
        port = probe.localPort();
        probe.close();
        notifier = std::make_unique<CorvaneSyncNotifier>(
            owner, ownerKey,
            [this](QString host, int peer) -> QCoro::Task<void> {
                syncs << host + u':' + QString::number(peer);
                co_return;
            },
            SyncNotifierEndpoints{loopback, port, loopback, peerPort},
            [this] {
                now += std::chrono::hours(1);
                return now;
            });
        // No await inside start() but the bind: the task has finished when it returns.
        auto started = notifier->start();
        if (!notifier->isStarted() || !sender.bind(loopback, 0) || !marker.bind(markerAddress, 0))
            fail("the notifier cannot listen on loopback");
    }

    // The syncs that `datagram` asked for.
    QStringList deliver(const QByteArray& datagram) {
        syncs.clear();
        if (sender.writeDatagram(datagram, loopback, port) != datagram.size() ||
            marker.writeDatagram(CorvaneSyncNotifier::taggedDatagram(*ownerKey), loopback, port) <
                0)
            fail("cannot send on loopback");
        const QString markerSync = markerAddress.toString() + u':' + QString::number(peerPort);
        QDeadlineTimer deadline(5000);
        while (!syncs.contains(markerSync)) {
            if (deadline.hasExpired())
                fail("the owner's own notification asked for no sync");
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        syncs.removeAll(markerSync);
        return syncs;
    }
};

// 64 lower-case hex digits as 32 bytes, or nothing.
std::optional<QByteArray> bytes32(const nlohmann::ordered_json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_string())
        return std::nullopt;
    const QByteArray text = QByteArray::fromStdString(found->get<std::string>());
    const QByteArray bytes = QByteArray::fromHex(text);
    if (text.size() != 64 || bytes.toHex() != text)
        return std::nullopt;
    return bytes;
}

bool asksForSync(const QByteArray& datagram) {
    if (!QByteArrayView(datagram).isValidUtf8())
        return false;
    const auto json =
        nlohmann::ordered_json::parse(datagram.constBegin(), datagram.constEnd(), nullptr, false);
    if (!json.is_object())
        return false;
    const auto action = json.find("action");
    if (action == json.end() || *action != "requestSync")
        return false;
    const auto nonce = bytes32(json, "nonce");
    const auto tagBytes = bytes32(json, "tag");
    if (nonce && tagBytes) {
        PeerTag tag{};
        std::copy(tagBytes->cbegin(), tagBytes->cend(), tag.begin());
        if (isPeerTag(*ownerKey, PeerTagPurpose::notification, *nonce, tag))
            return true;
    }
    const auto ownerId = json.find("ownerId");
    return ownerId != json.end() && ownerId->is_string() &&
           ownerId->get<std::string>() == owner.toStdString();
}

} // namespace

CORVANE_FUZZ_TARGET(notification_datagram) {
    static Listener listener;
    const QByteArray datagram(reinterpret_cast<const char*>(data.data()),
                              qsizetype(std::min<std::size_t>(data.size(), maximumDatagram)));
    const QStringList syncs = listener.deliver(datagram);
    check(syncs.size() <= 1, "one notification asked for several syncs");
    check(syncs.isEmpty() == !asksForSync(datagram),
          syncs.isEmpty() ? "the owner's notification asked for no sync"
                          : "a datagram that is no notification of the owner asked for a sync");
    if (!syncs.isEmpty())
        check(syncs.first() == loopback.toString() + u':' + QString::number(peerPort),
              "the sync goes elsewhere than to the sender at the peer port");
}

CORVANE_FUZZ_SEEDS(notification_datagram) {
    const QByteArray nonce(CorvaneSyncNotifier::nonceSize, '\x07');
    const PeerTag handshakeTag = peerTag(*ownerKey, PeerTagPurpose::clientHandshake, nonce);
    return {CorvaneSyncNotifier::taggedDatagram(*ownerKey, nonce),
            CorvaneSyncNotifier::taggedDatagram(*ownerKeyOf(0x3d), nonce),
            R"({"action":"requestSync","nonce":")" + nonce.toHex() + R"(","tag":")" +
                QByteArray(reinterpret_cast<const char*>(handshakeTag.data()),
                           qsizetype(handshakeTag.size()))
                    .toHex() +
                R"("})",
            CorvaneSyncNotifier::clearDatagram(owner),
            CorvaneSyncNotifier::clearDatagram(QStringLiteral("0b8f2a4e6c1d")),
            CorvaneSyncNotifier::clearDatagram(QStringLiteral("é\"\\\u2708")),
            CorvaneSyncNotifier::clearDatagram(QString())};
}
