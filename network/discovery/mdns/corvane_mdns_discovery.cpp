/*
 * Finds peers over mDNS: the browser reports a service, _handleFound has it resolved, and
 * _handleResolved turns the result into a deviceFound signal. A scan listens to that same signal
 * to fill its table, between a start and a stop of the browser. Coroutines that use members after
 * a wait check a QPointer first, since the object may be deleted meanwhile.
 */
#include "network/discovery/mdns/corvane_mdns_discovery.h"

#include "common/async.h"
#include "network/discovery/mdns/corvane_mdns_service.h"

#include <QCoroTimer>
#include <QPointer>

#include <exception>

namespace corvane {

CorvaneMdnsDiscovery::CorvaneMdnsDiscovery(std::shared_ptr<DnsSd> dnsSd, QString deviceId,
                                           QObject* parent)
    : CorvaneDiscoveryProvider(parent)
    , m_dnsSd(std::move(dnsSd))
    , m_deviceId(std::move(deviceId)) {}

CorvaneMdnsDiscovery::~CorvaneMdnsDiscovery() {
    // Done while the members the slots use still exist; QObject's own destructor would disconnect
    // only after they are gone.
    for (const auto& connection : m_subscription)
        disconnect(connection);
}

QCoro::Task<void> CorvaneMdnsDiscovery::start() {
    if (m_started)
        co_return;
    QPointer self(this);
    std::shared_ptr<DnsSdBrowser> browser = m_dnsSd->createBrowser(mdns_service::serviceType);
    co_await browser->initialize();
    if (!self)
        co_return;
    // The state and connections are in place before the browser starts, because a service may be
    // reported during that wait and _handleFound ignores it without m_browser. If the browser's
    // start throws, m_started also lets stop clean up.
    m_browser = browser;
    m_started = true;
    m_subscription = {
        connect(browser.get(), &DnsSdBrowser::serviceFound, this,
                &CorvaneMdnsDiscovery::_handleFound),
        connect(browser.get(), &DnsSdBrowser::serviceResolved, this,
                &CorvaneMdnsDiscovery::_handleResolved),
    };
    co_await browser->start();
}

QCoro::Task<void> CorvaneMdnsDiscovery::stop() {
    if (!m_started)
        co_return;
    m_started = false;
    for (const auto& connection : m_subscription)
        disconnect(connection);
    m_subscription.clear();
    const auto browser = std::move(m_browser);
    m_browser.reset();
    if (browser)
        co_await browser->stop();
}

QCoro::Task<void> CorvaneMdnsDiscovery::dispose() {
    QPointer self(this);
    co_await stop();
    // From here _handleResolved emits nothing, so a later scan would collect no devices either.
    if (self)
        m_channelClosed = true;
}

void CorvaneMdnsDiscovery::_handleFound(const DnsSdService& service) {
    if (!m_browser)
        return;
    startDetached(m_browser->resolve(service), QStringLiteral("Corvane mDNS resolve failed"));
}

void CorvaneMdnsDiscovery::_handleResolved(const DnsSdService& service) {
    const auto deviceId = mdns_service::txtValue(service, QStringLiteral("deviceId"));
    // A device that also advertises can find its own service, which is filtered out here by id.
    if (!deviceId || deviceId->isEmpty() || *deviceId == m_deviceId)
        return;
    const auto host = mdns_service::selectHost(service.addresses);
    if (!host)
        return;
    const QString name =
        mdns_service::txtValue(service, QStringLiteral("deviceName")).value_or(service.name);
    if (!m_channelClosed)
        emit deviceFound(CorvaneDiscoveredDevice{*deviceId, name, *host, service.port, nowUtc()});
}

QCoro::Task<QList<CorvaneDiscoveredDevice>>
CorvaneMdnsDiscovery::scan(std::chrono::milliseconds duration) {
    // Shared with the connection's lambda rather than held by this object, so the sightings remain
    // readable if the object goes during the scan.
    auto table = std::make_shared<DiscoveredDeviceTable>();
    const auto subscription =
        connect(this, &CorvaneDiscoveryProvider::deviceFound, this,
                [table](const CorvaneDiscoveredDevice& device) { table->insert(device); });
    QPointer self(this);
    std::exception_ptr failure;
    try {
        co_await start();
        co_await QCoro::sleepFor(duration);
    } catch (...) {
        // A co_await is not allowed inside a catch handler, so the exception is kept, the browser
        // is stopped below, and only then is it thrown again.
        failure = std::current_exception();
    }
    if (self) {
        disconnect(subscription);
        co_await self->stop();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return mdns_service::preferIpv4(table->devices());
}

} // namespace corvane
