#pragma once

#include "platform/dns_sd.h"

#include <QFuture>
#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

namespace corvane {

class FakeDnsSdBrowser;

// An in-process DNS-SD "network" for tests: started advertisers are seen by started browsers,
// and tests can add services of other devices. Events arrive from the event loop, as from a
// real daemon.
class FakeDnsSd final : public DnsSd {
public:
    FakeDnsSd();
    ~FakeDnsSd() override;

    std::unique_ptr<DnsSdAdvertiser> createAdvertiser(DnsSdService service) override;
    std::unique_ptr<DnsSdBrowser> createBrowser(QString type) override;

    // A service of another device, as it resolves (with port, TXT attributes and addresses).
    void addRemoteService(const DnsSdService& resolved);
    // Services published by started advertisers, in start order.
    QList<DnsSdService> published() const;
    int startedBrowsers() const;
    // Every browser made so far (one per scan), stopped or not.
    int madeBrowsers() const;

    // When set, initialize() of everything made afterwards fails with this text.
    std::optional<QString> unavailable;
    // When set, advertisers publish only once this has finished (a daemon still probing).
    std::optional<QFuture<void>> publishAfter;
    // The addresses a published service resolves to.
    QStringList localAddresses = {QStringLiteral("192.0.2.10")};

private:
    friend class FakeDnsSdAdvertiser;
    friend class FakeDnsSdBrowser;
    struct Network;
    std::shared_ptr<Network> m_network;
};

} // namespace corvane
