/*
 * Publishes and browses DNS-SD services through Avahi's C client library. An advertiser or browser
 * opens its own client in initialize, creates its Avahi objects in start, and frees them in stop
 * or its destructor while the client still exists. Avahi reports back through static callbacks
 * that receive the object as their user pointer and turn the results into Qt signals.
 * Advertiser::start awaits such a signal, while the browser's calls return once the request is
 * placed and its answers arrive later.
 */
#include "platform/dns_sd/avahi_dns_sd.h"

#include "common/errors.h"
#include "platform/dns_sd/avahi_dns_sd_private.h"

#include <QCoroSignal>

#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <chrono>
#include <net/if.h>

namespace corvane {

namespace avahi {

namespace {

[[noreturn]] void fail(const QString& what) {
    throw StateError(what.toStdString());
}

QByteArray utf8OrNull(const QString& text) {
    return text.toUtf8();
}

// Null makes Avahi use its default domain. The pointer borrows from the byte array, which must
// outlive the Avahi call; callers therefore keep it in a named local.
const char* domainOrNull(const QByteArray& domain) {
    return domain.isEmpty() ? nullptr : domain.constData();
}

// Avahi prints a link-local IPv6 address without the interface it was seen on, and nothing
// can dial it so: it gets the interface's name as its scope ("fe80::1%eth0"), or none when the
// interface is gone.
QString addressText(const AvahiAddress& address, AvahiIfIndex interface) {
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, &address);
    QString result = QString::fromUtf8(text);
    // Link-local is fe80::/10, so only the top two bits of the second byte count: febf:: passes
    // (0xbf & 0xc0 is 0x80), fec0:: does not.
    const bool linkLocal = address.proto == AVAHI_PROTO_INET6 &&
                           address.data.ipv6.address[0] == 0xfe &&
                           (address.data.ipv6.address[1] & 0xc0) == 0x80;
    char name[IF_NAMESIZE] = {};
    // Real interface indexes start at 1; the test also keeps Avahi's negative "unspecified" value
    // out of the unsigned cast.
    if (linkLocal && interface > 0 && ::if_indextoname(static_cast<unsigned>(interface), name))
        result += u'%' + QString::fromUtf8(name);
    return result;
}

} // namespace

Connection::Connection()
    : m_poll(std::make_unique<AvahiQtPoll>()) {}

// The client is freed in the body, before the members go, because it releases its watches and
// timeouts through m_poll.
Connection::~Connection() {
    if (m_client)
        avahi_client_free(m_client);
}

void Connection::open() {
    // A repeated initialize keeps the client that is already open.
    if (m_client)
        return;
    int error = 0;
    // Without the no-fail flag, creation fails when the daemon is not running instead of waiting
    // for it to appear.
    m_client = avahi_client_new(m_poll->poll(), static_cast<AvahiClientFlags>(0), nullptr, nullptr,
                                &error);
    if (!m_client)
        fail(QStringLiteral("DNS-SD service unavailable: ") +
             QString::fromUtf8(avahi_strerror(error)));
}

// Reads the client's last error code, so it must be called before another Avahi call on that
// client replaces it.
QString Connection::lastError() const {
    return QString::fromUtf8(avahi_strerror(m_client ? avahi_client_errno(m_client) : 0));
}

Advertiser::Advertiser(DnsSdService service)
    : m_service(std::move(service)) {}

Advertiser::~Advertiser() {
    release();
}

// Freeing the group withdraws its service from the network. The null pointer makes a repeated
// release do nothing and lets start register again.
void Advertiser::release() {
    if (m_group) {
        avahi_entry_group_free(m_group);
        m_group = nullptr;
    }
}

QCoro::Task<void> Advertiser::initialize() {
    m_connection.open();
    co_return;
}

void Advertiser::groupCallback(AvahiEntryGroup*, AvahiEntryGroupState state, void* self) {
    // The cast must name the same type as the `this` that start passes: with two base classes, a
    // pointer to one of them may hold another address.
    auto* advertiser = static_cast<Advertiser*>(self);
    switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        emit advertiser->settled(true, {});
        break;
    case AVAHI_ENTRY_GROUP_COLLISION:
        emit advertiser->settled(false, QStringLiteral("DNS-SD service name already in use: ") +
                                            advertiser->m_service.name);
        break;
    case AVAHI_ENTRY_GROUP_FAILURE:
        emit advertiser->settled(false, QStringLiteral("DNS-SD registration failed: ") +
                                            advertiser->m_connection.lastError());
        break;
    // The uncommitted and registering states are steps on the way and leave start waiting.
    default:
        break;
    }
}

// Registers the service in a new group, commits it and suspends until groupCallback emits settled
// or the wait runs out. The failure paths after the group exists release it first, so a later
// start begins afresh.
QCoro::Task<void> Advertiser::start() {
    if (!m_connection.isOpen())
        fail(QStringLiteral("DNS-SD advertiser is not initialized"));
    // An existing group means a start was already made; this call then returns without waiting for
    // its outcome.
    if (m_group)
        co_return;
    m_group = avahi_entry_group_new(m_connection.client(), &Advertiser::groupCallback, this);
    if (!m_group)
        fail(QStringLiteral("DNS-SD registration failed: ") + m_connection.lastError());

    // Null is Avahi's empty list, so a service without attributes needs no special case.
    AvahiStringList* txt = nullptr;
    // Avahi prepends, so the attributes go in from the last to keep their order on the wire.
    for (auto it = m_service.txt.crbegin(); it != m_service.txt.crend(); ++it) {
        const QByteArray entry = (it->first + u'=' + it->second).toUtf8();
        // Avahi copies the text, so the entry may go at the end of each round.
        txt = avahi_string_list_add(txt, entry.constData());
    }
    const QByteArray name = m_service.name.toUtf8();
    const QByteArray type = m_service.type.toUtf8();
    const QByteArray domain = utf8OrNull(m_service.domain);
    // The service is offered on all interfaces and over both IPv4 and IPv6; the null host stands
    // for this computer's own name.
    const int added = avahi_entry_group_add_service_strlst(
        m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, static_cast<AvahiPublishFlags>(0),
        name.constData(), type.constData(), domainOrNull(domain), nullptr,
        static_cast<uint16_t>(m_service.port), txt);
    // Adding the service does not take over the list, so it is freed here for success and failure
    // alike.
    avahi_string_list_free(txt);
    if (added < 0 || avahi_entry_group_commit(m_group) < 0) {
        const QString problem = QString::fromUtf8(avahi_strerror(added < 0 ? added : 0));
        release();
        fail(QStringLiteral("DNS-SD registration failed: ") + problem);
    }

    // Published once the name has been probed on the network (about a second).
    using namespace std::chrono_literals;
    // The result is an empty optional when 15 seconds pass without the signal, otherwise a tuple
    // of its two arguments.
    auto outcome = co_await qCoro(this, &Advertiser::settled, 15s);
    if (!outcome) {
        release();
        fail(QStringLiteral("DNS-SD registration timed out"));
    }
    const auto [established, problem] = *outcome;
    if (!established) {
        release();
        fail(problem);
    }
}

QCoro::Task<void> Advertiser::stop() {
    release();
    co_return;
}

Browser::Browser(QString type)
    : m_type(std::move(type)) {}

Browser::~Browser() {
    release();
}

// Resolvers still in the set have not answered yet. They and the browser belong to the client, so
// they must be freed before m_connection closes it.
void Browser::release() {
    for (auto* resolver : m_resolvers)
        avahi_service_resolver_free(resolver);
    m_resolvers.clear();
    if (m_browser) {
        avahi_service_browser_free(m_browser);
        m_browser = nullptr;
    }
}

QCoro::Task<void> Browser::initialize() {
    m_connection.open();
    co_return;
}

QCoro::Task<void> Browser::start() {
    if (!m_connection.isOpen())
        fail(QStringLiteral("DNS-SD browser is not initialized"));
    // A browser that is already running is kept; a second one would announce every service twice.
    if (m_browser)
        co_return;
    const QByteArray type = m_type.toUtf8();
    m_browser = avahi_service_browser_new(
        m_connection.client(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.constData(), nullptr,
        static_cast<AvahiLookupFlags>(0), &Browser::browseCallback, this);
    if (!m_browser)
        fail(QStringLiteral("DNS-SD browsing failed: ") + m_connection.lastError());
    co_return;
}

QCoro::Task<void> Browser::stop() {
    release();
    co_return;
}

void Browser::browseCallback(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                             AvahiBrowserEvent event, const char* name, const char* type,
                             const char* domain, AvahiLookupResultFlags, void* self) {
    // Removals, failures and the notices that a batch of results is complete are not passed on.
    if (event != AVAHI_BROWSER_NEW)
        return;
    DnsSdService service;
    service.name = QString::fromUtf8(name);
    service.type = QString::fromUtf8(type);
    service.domain = QString::fromUtf8(domain);
    // One instance may be announced several times, once for each interface and protocol it is seen
    // on. Both values are kept so that resolve can ask in the same place.
    service.interfaceIndex = interface;
    service.protocol = protocol;
    emit static_cast<Browser*>(self)->serviceFound(service);
}

// Starts a lookup and returns without waiting for it. The service is taken by value, so it stays
// valid in the coroutine's own frame.
QCoro::Task<void> Browser::resolve(DnsSdService service) {
    if (!m_connection.isOpen())
        fail(QStringLiteral("DNS-SD browser is not initialized"));
    const QByteArray name = service.name.toUtf8();
    const QByteArray type = service.type.toUtf8();
    const QByteArray domain = service.domain.toUtf8();
    auto* resolver = avahi_service_resolver_new(
        m_connection.client(),
        service.interfaceIndex < 0 ? AVAHI_IF_UNSPEC : service.interfaceIndex,
        service.protocol < 0 ? AVAHI_PROTO_UNSPEC : service.protocol, name.constData(),
        type.constData(), domainOrNull(domain), AVAHI_PROTO_UNSPEC,
        static_cast<AvahiLookupFlags>(0), &Browser::resolveCallback, this);
    if (!resolver)
        fail(QStringLiteral("DNS-SD resolving failed: ") + m_connection.lastError());
    // Remembered until its callback runs, so that release can free a resolver that never answers.
    m_resolvers.insert(resolver);
    co_return;
}

void Browser::resolveCallback(AvahiServiceResolver* resolver, AvahiIfIndex interface,
                              AvahiProtocol protocol, AvahiResolverEvent event, const char* name,
                              const char* type, const char* domain, const char*,
                              const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
                              AvahiLookupResultFlags, void* self) {
    auto* browser = static_cast<Browser*>(self);
    // One answer is enough: the resolver is freed here, and a later resolve asks again.
    browser->m_resolvers.erase(resolver);
    // A failed or timed-out lookup is freed below and announces nothing.
    if (event == AVAHI_RESOLVER_FOUND && address) {
        DnsSdService service;
        service.name = QString::fromUtf8(name);
        service.type = QString::fromUtf8(type);
        service.domain = QString::fromUtf8(domain);
        service.port = port;
        service.interfaceIndex = interface;
        service.protocol = protocol;
        service.addresses << addressText(*address, interface);
        // Avahi keeps the attributes last-first.
        for (AvahiStringList* entry = txt; entry; entry = avahi_string_list_get_next(entry)) {
            char* key = nullptr;
            char* value = nullptr;
            // On success Avahi allocates the key and the value, which are freed below. An
            // attribute without "=" has a null value: "paper" gives the pair of "paper" and a null
            // string.
            if (avahi_string_list_get_pair(entry, &key, &value, nullptr) < 0)
                continue;
            service.txt.prepend(
                {QString::fromUtf8(key), value ? QString::fromUtf8(value) : QString()});
            avahi_free(key);
            avahi_free(value);
        }
        // The strings, address and attributes have been copied by now. As the resolver has also
        // left the set, a slot that calls stop cannot free it a second time.
        avahi_service_resolver_free(resolver);
        emit browser->serviceResolved(service);
        return;
    }
    avahi_service_resolver_free(resolver);
}

} // namespace avahi

// Nothing reaches the daemon yet; the caller must await initialize and then start.
std::unique_ptr<DnsSdAdvertiser> AvahiDnsSd::createAdvertiser(DnsSdService service) {
    return std::make_unique<avahi::Advertiser>(std::move(service));
}

std::unique_ptr<DnsSdBrowser> AvahiDnsSd::createBrowser(QString type) {
    return std::make_unique<avahi::Browser>(std::move(type));
}

} // namespace corvane
