/*
 * Declares the Avahi-backed advertiser and browser and the client connection that each of them
 * holds by value. Their static callbacks fit Avahi's C function types and find the object through
 * the last argument. Member order matters for destruction: the connection is declared before the
 * raw Avahi pointers that depend on its client, and each destructor frees those before the
 * connection member goes.
 */
#pragma once

#include "platform/dns_sd.h"
#include "platform/dns_sd/avahi_qt_poll.h"

#include <QCoroSignal>
#include <QObject>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <memory>
#include <set>

namespace corvane::avahi {

// One connection to avahi-daemon on its own poll adapter.
class Connection {
public:
    Connection();
    ~Connection();
    // Not copyable: two copies would free the same client.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Raises StateError "DNS-SD service unavailable: <reason>" when no daemon answers.
    void open();
    AvahiClient* client() const { return m_client; }
    bool isOpen() const { return m_client != nullptr; }
    QString lastError() const;

private:
    // Must outlive m_client, which registers its watches and timeouts here.
    std::unique_ptr<AvahiQtPoll> m_poll;
    AvahiClient* m_client = nullptr;
};

// QObject stands first among the bases, as Qt's meta-object compiler requires.
class Advertiser final : public QObject, public DnsSdAdvertiser {
    Q_OBJECT

public:
    explicit Advertiser(DnsSdService service);
    ~Advertiser() override;

    QCoro::Task<void> initialize() override;
    QCoro::Task<void> start() override;
    QCoro::Task<void> stop() override;

signals:
    // Carries the outcome from groupCallback to the coroutine waiting in start; problem is empty
    // on success.
    void settled(bool established, const QString& problem);

private:
    static void groupCallback(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self);
    void release();

    DnsSdService m_service;
    Connection m_connection;
    // Null unless a registration is under way or established, which is how start recognises a
    // repeated call.
    AvahiEntryGroup* m_group = nullptr;
};

class Browser final : public DnsSdBrowser {
    Q_OBJECT

public:
    explicit Browser(QString type);
    ~Browser() override;

    QCoro::Task<void> initialize() override;
    QCoro::Task<void> start() override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> resolve(DnsSdService service) override;

private:
    static void browseCallback(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                               AvahiBrowserEvent event, const char* name, const char* type,
                               const char* domain, AvahiLookupResultFlags, void* self);
    static void resolveCallback(AvahiServiceResolver* resolver, AvahiIfIndex interface,
                                AvahiProtocol protocol, AvahiResolverEvent event, const char* name,
                                const char* type, const char* domain, const char* hostName,
                                const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
                                AvahiLookupResultFlags, void* self);
    void release();

    QString m_type;
    Connection m_connection;
    AvahiServiceBrowser* m_browser = nullptr;
    // Lookups that have not answered yet. resolveCallback takes its resolver out and frees it;
    // release frees the rest.
    std::set<AvahiServiceResolver*> m_resolvers;
};

} // namespace corvane::avahi
