/*
 * Simulates service discovery inside one process, with a Network object shared by the factory and
 * the advertisers and browsers it makes. Starting an advertiser publishes its service and
 * announces it to the listening browsers; starting a browser registers it and offers it what is
 * already there, so either side may start first. A found event carries only the identity of a
 * service, and resolve() delivers the full record. Browser signals go through zero-delay timers
 * that check again whether the browser is still started.
 */
#include "platform/dns_sd/fake_dns_sd.h"

#include "common/errors.h"

#include <QCoroFuture>
#include <QTimer>

namespace corvane {

// Held by shared_ptr, so advertisers and browsers stay usable after the FakeDnsSd that made them
// is gone.
struct FakeDnsSd::Network {
    QList<DnsSdService> remote;
    QList<DnsSdService> published;
    // A browser destroyed without stop() leaves a null entry here, which announce() and
    // startedBrowsers() skip.
    QList<QPointer<FakeDnsSdBrowser>> browsers;
    int madeBrowsers = 0;
    // Refreshed from the factory by createAdvertiser() and read when an advertiser publishes, not
    // when it is made.
    QStringList localAddresses;

    QList<DnsSdService> all() const { return published + remote; }
    void announce(const DnsSdService& service);
};

namespace {

// Leaves out port, TXT attributes and addresses, so a user of the browser has to call resolve() to
// get them.
DnsSdService asFound(const DnsSdService& resolved) {
    DnsSdService found;
    found.name = resolved.name;
    found.type = resolved.type;
    found.domain = resolved.domain;
    return found;
}

} // namespace

class FakeDnsSdAdvertiser final : public DnsSdAdvertiser {
public:
    FakeDnsSdAdvertiser(std::shared_ptr<FakeDnsSd::Network> network, DnsSdService service,
                        std::optional<QString> unavailable,
                        std::optional<QFuture<void>> publishAfter)
        : m_network(std::move(network))
        , m_service(std::move(service))
        , m_unavailable(std::move(unavailable))
        , m_publishAfter(std::move(publishAfter)) {}
    ~FakeDnsSdAdvertiser() override { withdraw(); }

    QCoro::Task<void> initialize() override {
        if (m_unavailable)
            throw StateError(m_unavailable->toStdString());
        m_initialized = true;
        co_return;
    }
    QCoro::Task<void> start() override {
        if (!m_initialized)
            throw StateError("DNS-SD advertiser is not initialized");
        if (m_started)
            co_return;
        // Set before the wait below, so that a second start() during it returns at once and does
        // not publish the service twice.
        m_started = true;
        if (m_publishAfter) {
            QFuture<void> probing = *m_publishAfter;
            co_await probing;
        }
        DnsSdService resolved = m_service;
        resolved.addresses = m_network->localAddresses;
        // Stored before it is announced, so that a browser reacting to the announcement finds the
        // service in all() when it resolves.
        m_network->published.append(resolved);
        m_network->announce(resolved);
    }
    QCoro::Task<void> stop() override {
        withdraw();
        co_return;
    }

private:
    // Shared by stop() and the destructor; the flag makes the second call do nothing. Browsers get
    // no signal about the removal.
    void withdraw() {
        if (!m_started)
            return;
        m_started = false;
        m_network->published.removeIf(
            [&](const DnsSdService& service) { return service.name == m_service.name; });
    }

    std::shared_ptr<FakeDnsSd::Network> m_network;
    DnsSdService m_service;
    std::optional<QString> m_unavailable;
    std::optional<QFuture<void>> m_publishAfter;
    bool m_initialized = false;
    bool m_started = false;
};

class FakeDnsSdBrowser final : public DnsSdBrowser {
public:
    FakeDnsSdBrowser(std::shared_ptr<FakeDnsSd::Network> network, QString type,
                     std::optional<QString> unavailable)
        : m_network(std::move(network))
        , m_type(std::move(type))
        , m_unavailable(std::move(unavailable)) {}

    QCoro::Task<void> initialize() override {
        if (m_unavailable)
            throw StateError(m_unavailable->toStdString());
        m_initialized = true;
        co_return;
    }
    QCoro::Task<void> start() override {
        if (!m_initialized)
            throw StateError("DNS-SD browser is not initialized");
        if (m_started)
            co_return;
        m_started = true;
        // Joining the list brings later announcements, and the loop covers the services already
        // there. Nothing suspends between the two, so no service is missed or offered twice.
        m_network->browsers.append(this);
        for (const auto& service : m_network->all())
            offer(service);
    }
    QCoro::Task<void> stop() override {
        m_started = false;
        m_network->browsers.removeAll(this);
        co_return;
    }
    QCoro::Task<void> resolve(DnsSdService service) override {
        if (!m_started)
            throw StateError("DNS-SD browser is not started");
        // The timer holds a copy of the record, so a service withdrawn before it fires still
        // resolves. Without a match there is neither a signal nor an error.
        for (const auto& known : m_network->all()) {
            if (known.name == service.name && known.type == service.type)
                QTimer::singleShot(0, this, [this, known] {
                    if (m_started)
                        emit serviceResolved(known);
                });
        }
        co_return;
    }

    void offer(const DnsSdService& service) {
        if (service.type != m_type)
            return;
        // With the browser as context, destroying it cancels the timer; the flag inside covers a
        // browser that was stopped but still exists.
        QTimer::singleShot(0, this, [this, found = asFound(service)] {
            if (m_started)
                emit serviceFound(found);
        });
    }

    bool started() const { return m_started; }

private:
    std::shared_ptr<FakeDnsSd::Network> m_network;
    QString m_type;
    std::optional<QString> m_unavailable;
    bool m_initialized = false;
    bool m_started = false;
};

void FakeDnsSd::Network::announce(const DnsSdService& service) {
    for (const auto& browser : browsers) {
        if (browser)
            browser->offer(service);
    }
}

FakeDnsSd::FakeDnsSd()
    : m_network(std::make_shared<Network>()) {}

FakeDnsSd::~FakeDnsSd() = default;

std::unique_ptr<DnsSdAdvertiser> FakeDnsSd::createAdvertiser(DnsSdService service) {
    // The network takes the current addresses, while `unavailable` and `publishAfter` are copied
    // into the advertiser. Changing those two later affects only objects made afterwards.
    m_network->localAddresses = localAddresses;
    return std::make_unique<FakeDnsSdAdvertiser>(m_network, std::move(service), unavailable,
                                                 publishAfter);
}

std::unique_ptr<DnsSdBrowser> FakeDnsSd::createBrowser(QString type) {
    ++m_network->madeBrowsers;
    return std::make_unique<FakeDnsSdBrowser>(m_network, std::move(type), unavailable);
}

// Unlike a published service, a remote one is kept for as long as the network exists.
void FakeDnsSd::addRemoteService(const DnsSdService& resolved) {
    m_network->remote.append(resolved);
    m_network->announce(resolved);
}

QList<DnsSdService> FakeDnsSd::published() const {
    return m_network->published;
}

int FakeDnsSd::madeBrowsers() const {
    return m_network->madeBrowsers;
}

int FakeDnsSd::startedBrowsers() const {
    int count = 0;
    for (const auto& browser : m_network->browsers)
        count += browser && browser->started() ? 1 : 0;
    return count;
}

} // namespace corvane
