#pragma once

#include "platform/dns_sd.h"

#include <memory>

namespace corvane {

// The operating system's DNS-SD service: avahi-daemon on Linux, the DnsService API on Windows.
std::shared_ptr<DnsSd> createSystemDnsSd();

} // namespace corvane
