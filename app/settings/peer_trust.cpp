/*
 * Settles whether a peer is taken once its handshake is known. `admit` checks the owner first,
 * then, only for a peer without proof, weighs the seen device list against the "verified devices
 * only" setting. A peer without proof that is turned away goes to the store's `refuse`, and one
 * that is taken goes to `record`. Standard exceptions from the stores do not leave `admit`: a
 * failed read refuses the peer, and a failed write only gets logged.
 */
#include "app/settings/peer_trust.h"

#include "common/console.h"
#include "network/protocol/corvane_connection.h"

#include <algorithm>

namespace corvane {

PeerTrust::PeerTrust(QString ownerId, std::shared_ptr<SeenDeviceStore> seenDevices,
                     std::shared_ptr<DeviceSettings> settings)
    : m_ownerId(std::move(ownerId))
    , m_seenDevices(std::move(seenDevices))
    , m_settings(std::move(settings)) {}

QString PeerTrust::verifiedOnlyRefusal() {
    return QStringLiteral("This device only syncs with verified devices.");
}

QString PeerTrust::downgradeRefusal(const QString& deviceId) {
    return QStringLiteral("The device %1 has proven this identity before and now comes without "
                          "proof.")
        .arg(deviceId);
}

QString PeerTrust::notAllowedRefusal(const QString& deviceId) {
    return QStringLiteral("Devices of this identity prove it here; the device %1 comes without "
                          "proof and has not been allowed.")
        .arg(deviceId);
}

QCoro::Task<PeerTrust::Decision> PeerTrust::admit(CorvaneHandshake peer, bool proven,
                                                  QString address) {
    // Held across the waits: the caller may drop this object meanwhile.
    const auto seenDevices = m_seenDevices;
    const auto settings = m_settings;
    if (peer.ownerId != m_ownerId)
        co_return Decision{CorvaneConnection::otherOwnerFailure(), false};
    if (!proven) {
        // Starts out refused, so that an exception before the rules below have run leaves the
        // refusal standing. It also stays for an unlisted peer while the setting is on.
        std::optional<QString> refusal = verifiedOnlyRefusal();
        try {
            // One read of the list answers both what is known of this peer and of the others.
            auto loading = seenDevices->loadAll();
            const QList<SeenDevice> seen = co_await std::move(loading);
            auto reading = settings->verifiedOnly();
            const bool verifiedOnly = co_await std::move(reading);
            const auto known = std::find_if(seen.cbegin(), seen.cend(), [&](const SeenDevice& d) {
                return d.deviceId == peer.deviceId;
            });
            const bool anyVerified = std::any_of(seen.cbegin(), seen.cend(),
                                                 [](const SeenDevice& d) { return d.verified; });
            // The order matters: a device that has proven itself before is refused without proof
            // even if its entry is also marked allowed. For an unlisted peer with the setting off,
            // one verified entry in the list is enough to refuse it, and with none it is taken.
            if (known != seen.cend() && known->verified)
                refusal = downgradeRefusal(peer.deviceId);
            else if (known != seen.cend() && known->allowed)
                refusal.reset();
            // A relay can strip the proof and rename both ends: once devices prove the
            // identity here, only an allowed id goes without.
            else if (!verifiedOnly)
                refusal =
                    anyVerified ? std::optional(notAllowedRefusal(peer.deviceId)) : std::nullopt;
        } catch (const std::exception& error) {
            consoleLine(QStringLiteral("Corvane could not read the device trust settings: ") +
                        QString::fromUtf8(error.what()));
        }
        if (refusal) {
            try {
                auto refusing = seenDevices->refuse(peer.deviceId, peer.deviceName, address);
                co_await std::move(refusing);
            } catch (const std::exception& error) {
                consoleLine(QStringLiteral("Corvane could not remember the device %1: %2")
                                .arg(peer.deviceId, QString::fromUtf8(error.what())));
            }
            co_return Decision{refusal, false};
        }
    }
    std::optional<SeenDevice> before;
    try {
        auto recording = seenDevices->record(peer.deviceId, peer.deviceName, proven, address);
        before = co_await std::move(recording);
    } catch (const std::exception& error) {
        consoleLine(QStringLiteral("Corvane could not remember the device %1: %2")
                        .arg(peer.deviceId, QString::fromUtf8(error.what())));
        // The peer is still taken, as this decision carries no refusal. `firstUnverified` stays
        // false because it is not known whether the device was seen before.
        co_return Decision{};
    }
    // An empty `before` means the store had no earlier entry. A proven peer gives false even at
    // its first contact.
    co_return Decision{std::nullopt, !proven && !before};
}

} // namespace corvane
