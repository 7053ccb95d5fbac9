#pragma once

#include "platform/dns_sd.h"

namespace corvane {

// DNS-SD over avahi-daemon, reached through Avahi's client library on the system D-Bus. Every
// advertiser and browser holds a client of its own. When no daemon answers, `initialize` fails
// with "DNS-SD service unavailable: <reason>".
class AvahiDnsSd final : public DnsSd {
public:
    std::unique_ptr<DnsSdAdvertiser> createAdvertiser(DnsSdService service) override;
    std::unique_ptr<DnsSdBrowser> createBrowser(QString type) override;
};

} // namespace corvane
