/*
 * Turns the callback-based Win32 registration, browse and resolve operations into coroutines and
 * Qt signals. A callback captures a guarded pointer to its Advertiser or Browser and posts its
 * result through onLoop, so the members are not touched on the system thread. Each operation
 * object is owned by the adapter that started it, and stop() drops it. A result still queued at
 * that moment is discarded, because onFound and onResolved first check that their operation is
 * still held.
 */
#include "platform/dns_sd/windows_dns_sd.h"

#include "common/errors.h"
#include "platform/dns_sd/windows_dns_sd_private.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>

#include <algorithm>
#include <chrono>

namespace corvane {

namespace windowsdnssd {

namespace {

// Puts the status into the text, as in "DNS-SD registration failed (error 1460)".
[[noreturn]] void fail(const QString& what, unsigned long status) {
    throw StateError(QStringLiteral("%1 (error %2)").arg(what).arg(status).toStdString());
}

// Completions come on a system thread; the work runs on the Qt loop, only while `target` lives.
template <typename Target, typename Work> void onLoop(QPointer<Target> target, Work work) {
    // The application object is the context because `target` may already be gone when a completion
    // arrives. The pointer is tested when the work runs, not when it is posted, so the target has
    // to live on the application's thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target, work = std::move(work)]() mutable {
            if (target)
                work(target.data());
        },
        Qt::QueuedConnection);
}

// Both an immediate success and a pending status mean that the call was accepted; other values are
// failures for the caller to raise.
bool taken(unsigned long status) {
    return status == 0 || status == dnsservice::requestPending;
}

} // namespace

Advertiser::Advertiser(DnsSdService service)
    : m_service(std::move(service)) {}

QCoro::Task<void> Advertiser::initialize() {
    co_return;
}

QCoro::Task<void> Advertiser::start() {
    // The registration is stored before its completion is awaited, so an overlapping start() also
    // returns here, without waiting for the outcome.
    if (m_registration)
        co_return;
    windows::ServiceInstance instance;
    instance.instanceName =
        dnsservice::instanceQueryName(m_service.name.toStdWString(), m_service.type.toStdWString(),
                                      m_service.domain.toStdWString());
    // The system requires a host name; this computer's under ".local".
    instance.hostName = (QHostInfo::localHostName() + QStringLiteral(".local")).toStdWString();
    instance.port = static_cast<unsigned short>(m_service.port);
    for (const auto& [key, value] : m_service.txt)
        instance.txt.emplace_back(key.toStdWString(), value.toStdWString());

    // Local until the status is known: a refused call leaves m_registration empty, and start() can
    // be tried again.
    auto registration = std::make_unique<windows::ServiceRegistration>();
    const QPointer<Advertiser> self(this);
    const unsigned long status = registration->start(instance, [self](unsigned long result) {
        onLoop(self, [result](Advertiser* advertiser) { emit advertiser->completed(result); });
    });
    if (!taken(status))
        fail(QStringLiteral("DNS-SD registration failed"), status);
    m_registration = std::move(registration);
    if (status == dnsservice::requestPending) {
        using namespace std::chrono_literals;
        // The completion is queued to the loop, so with start() running on that thread it cannot
        // be emitted before this wait begins, even if the callback has already run. After 15
        // seconds the result is empty.
        const auto result = co_await qCoro(this, &Advertiser::completed, 15s);
        // A wait that ran out has no status of its own, so 1460 is reported in its place. The
        // registration is dropped first, which lets a later start() begin anew.
        if (!result || *result != 0) {
            m_registration.reset();
            fail(QStringLiteral("DNS-SD registration failed"), result ? *result : 1460);
        }
    }
}

QCoro::Task<void> Advertiser::stop() {
    m_registration.reset();
    co_return;
}

Browser::Browser(QString type)
    : m_type(std::move(type)) {}

QCoro::Task<void> Browser::initialize() {
    co_return;
}

QCoro::Task<void> Browser::start() {
    if (m_browse)
        co_return;
    auto browse = std::make_unique<windows::ServiceBrowse>();
    const QPointer<Browser> self(this);
    // The empty domain makes browseQueryName append "local": type "_x._tcp" is browsed as
    // "_x._tcp.local".
    const unsigned long status = browse->start(
        dnsservice::browseQueryName(m_type.toStdWString(), {}),
        [self](unsigned long, std::vector<std::wstring> names) {
            onLoop(self, [names = std::move(names)](Browser* browser) { browser->onFound(names); });
        });
    if (!taken(status))
        fail(QStringLiteral("DNS-SD browsing failed"), status);
    // Names found so far are still queued on the loop, so onFound sees m_browse set when it
    // handles them.
    m_browse = std::move(browse);
    co_return;
}

QCoro::Task<void> Browser::stop() {
    m_browse.reset();
    // With the list empty, onResolved finds no owner for results that are still queued and ignores
    // them.
    m_resolves.clear();
    co_return;
}

void Browser::onFound(const std::vector<std::wstring>& names) {
    // Names posted before stop() can still arrive after it.
    if (!m_browse)
        return;
    for (const auto& fullName : names) {
        // Names of another type, or without an instance part, are passed over. Repeated names are
        // not filtered, so serviceFound can come more than once for a service.
        const auto parts = dnsservice::splitInstanceName(fullName, m_type.toStdWString());
        if (!parts)
            continue;
        DnsSdService service;
        service.name = QString::fromStdWString(parts->name);
        service.type = QString::fromStdWString(parts->type);
        service.domain = QString::fromStdWString(parts->domain);
        emit serviceFound(service);
    }
}

QCoro::Task<void> Browser::resolve(DnsSdService service) {
    auto operation = std::make_unique<windows::ServiceResolve>();
    // Identifies the operation in onResolved, where it is only compared and not dereferenced.
    auto* raw = operation.get();
    const QPointer<Browser> self(this);
    // A negative interface index is passed on as 0. Failures reported later, through the callback,
    // emit no signal; only a refused call throws.
    const unsigned long status = operation->start(
        dnsservice::instanceQueryName(service.name.toStdWString(), service.type.toStdWString(),
                                      service.domain.toStdWString()),
        service.interfaceIndex < 0 ? 0 : static_cast<unsigned long>(service.interfaceIndex),
        [self, raw](unsigned long result, std::optional<windows::ServiceInstance> instance) {
            if (result != 0 || !instance)
                return;
            onLoop(self, [raw, found = std::move(*instance)](Browser* browser) {
                browser->onResolved(raw, found);
            });
        });
    if (!taken(status))
        fail(QStringLiteral("DNS-SD resolving failed"), status);
    // Keeps the operation alive until its result is handled. The handler is queued, so it cannot
    // look for the entry before it is added here.
    m_resolves.push_back(std::move(operation));
    co_return;
}

void Browser::onResolved(windows::ServiceResolve* operation,
                         const windows::ServiceInstance& instance) {
    const auto it = std::find_if(m_resolves.begin(), m_resolves.end(),
                                 [&](const auto& owned) { return owned.get() == operation; });
    if (it == m_resolves.end())
        return; // stopped meanwhile
    // Destroys the operation. `instance` stays valid, because it belongs to the queued call and
    // not to the operation.
    m_resolves.erase(it);
    // If the name does not split at the type, the whole of it becomes the service name and the
    // domain stays empty.
    const auto parts = dnsservice::splitInstanceName(instance.instanceName, m_type.toStdWString());
    DnsSdService service;
    service.name = parts ? QString::fromStdWString(parts->name)
                         : QString::fromStdWString(instance.instanceName);
    service.type = m_type;
    service.domain = parts ? QString::fromStdWString(parts->domain) : QString();
    service.port = instance.port;
    service.interfaceIndex = static_cast<int>(instance.interfaceIndex);
    for (const auto address : instance.ipv4)
        service.addresses << QString::fromStdString(dnsservice::ipv4Text(address));
    // QHostAddress reads 16 bytes from this pointer, so an entry must hold that many. The text has
    // no scope, which matters for link-local addresses; the interface is given separately in
    // interfaceIndex.
    for (const auto& bytes : instance.ipv6)
        service.addresses << QHostAddress(bytes.data()).toString();
    for (const auto& [key, value] : instance.txt)
        service.txt.append({QString::fromStdWString(key), QString::fromStdWString(value)});
    emit serviceResolved(service);
}

} // namespace windowsdnssd

std::unique_ptr<DnsSdAdvertiser> WindowsDnsSd::createAdvertiser(DnsSdService service) {
    return std::make_unique<windowsdnssd::Advertiser>(std::move(service));
}

std::unique_ptr<DnsSdBrowser> WindowsDnsSd::createBrowser(QString type) {
    return std::make_unique<windowsdnssd::Browser>(std::move(type));
}

} // namespace corvane
