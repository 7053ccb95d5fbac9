#pragma once

#include "platform/dns_sd.h"

namespace corvane {

// DNS-SD through the Windows DnsService API (Windows 10 and later). The Win32 calls live in
// platform/windows/dns_service; this adapter only moves their completions onto the Qt loop.
class WindowsDnsSd final : public DnsSd {
public:
    std::unique_ptr<DnsSdAdvertiser> createAdvertiser(DnsSdService service) override;
    std::unique_ptr<DnsSdBrowser> createBrowser(QString type) override;
};

} // namespace corvane
