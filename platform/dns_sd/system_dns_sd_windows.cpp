/*
 * Selects the DnsService implementation as the system's DNS-SD on Windows.
 */
#include "platform/dns_sd/system_dns_sd.h"
#include "platform/dns_sd/windows_dns_sd.h"

namespace corvane {

std::shared_ptr<DnsSd> createSystemDnsSd() {
    return std::make_shared<WindowsDnsSd>();
}

} // namespace corvane
