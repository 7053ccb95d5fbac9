/*
 * Publishes one service through the platform's DNS-SD layer and withdraws it again. A set
 * m_advertiser marks a live publication for start, stop and setDeviceName alike. The object may be
 * destroyed during a wait, so code that needs members afterwards first checks its own copy of the
 * m_alive pointer.
 */
#include "network/discovery/mdns/corvane_mdns_advertiser.h"

#include "network/discovery/mdns/corvane_mdns_service.h"

namespace corvane {

CorvaneMdnsAdvertiser::CorvaneMdnsAdvertiser(std::shared_ptr<DnsSd> dnsSd, QString deviceId,
                                             std::optional<QString> deviceName, int port)
    : m_dnsSd(std::move(dnsSd))
    , m_deviceId(std::move(deviceId))
    , m_deviceName(std::move(deviceName))
    , m_port(port) {}

CorvaneMdnsAdvertiser::~CorvaneMdnsAdvertiser() {
    *m_alive = false;
}

QCoro::Task<void> CorvaneMdnsAdvertiser::start() {
    if (m_advertiser)
        co_return;
    const auto alive = m_alive;
    std::shared_ptr<DnsSdAdvertiser> advertiser =
        m_dnsSd->createAdvertiser(mdns_service::forDevice(m_deviceId, m_deviceName, m_port));
    co_await advertiser->initialize();
    co_await advertiser->start();
    if (!*alive) {
        // Dropped meanwhile: nobody would ever stop this publication.
        co_await advertiser->stop();
        co_return;
    }
    // Set only after both platform calls succeed: if one throws, isStarted stays false and a later
    // start tries again.
    m_advertiser = std::move(advertiser);
}

QCoro::Task<void> CorvaneMdnsAdvertiser::setDeviceName(std::optional<QString> deviceName) {
    if (deviceName == m_deviceName)
        co_return;
    m_deviceName = std::move(deviceName);
    if (!m_advertiser)
        co_return;
    // The TXT record goes as a whole: the service is withdrawn and published again.
    const auto alive = m_alive;
    co_await stop();
    if (*alive)
        co_await start();
}

QCoro::Task<void> CorvaneMdnsAdvertiser::stop() {
    // Taken out before the wait, so a second stop finds nothing to do.
    const auto advertiser = std::move(m_advertiser);
    m_advertiser.reset();
    if (advertiser)
        co_await advertiser->stop();
}

} // namespace corvane
