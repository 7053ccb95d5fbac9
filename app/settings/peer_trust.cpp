#include "app/settings/peer_trust.h"

#include "common/console.h"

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

QCoro::Task<PeerTrust::Decision> PeerTrust::admit(CorvaneHandshake peer, bool proven) {
    // Held across the waits: the caller may drop this object meanwhile.
    const auto seenDevices = m_seenDevices;
    const auto settings = m_settings;
    if (peer.ownerId != m_ownerId)
        co_return Decision{};
    if (!proven) {
        bool verifiedOnly = true;
        bool verifiedBefore = true;
        try {
            verifiedOnly = co_await settings->verifiedOnly();
            if (!verifiedOnly) {
                const std::optional<SeenDevice> known = co_await seenDevices->find(peer.deviceId);
                verifiedBefore = known && known->verified;
            }
        } catch (const std::exception& error) {
            consoleLine(QStringLiteral("Corvane could not read the device trust settings: ") +
                        QString::fromUtf8(error.what()));
        }
        if (verifiedOnly)
            co_return Decision{verifiedOnlyRefusal(), false};
        if (verifiedBefore)
            co_return Decision{downgradeRefusal(peer.deviceId), false};
    }
    std::optional<SeenDevice> before;
    try {
        before = co_await seenDevices->record(peer.deviceId, peer.deviceName, proven);
    } catch (const std::exception& error) {
        consoleLine(QStringLiteral("Corvane could not remember the device %1: %2")
                        .arg(peer.deviceId, QString::fromUtf8(error.what())));
        co_return Decision{};
    }
    co_return Decision{std::nullopt, !proven && !before};
}

} // namespace corvane
