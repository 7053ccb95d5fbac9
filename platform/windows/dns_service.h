#pragma once

// A thin layer over the Windows DnsService API (DnsServiceRegister, DnsServiceBrowse,
// DnsServiceResolve), without Qt. Completions arrive on a system thread; each operation is
// found again through a registry by number, so a completion that comes after its operation
// has been destroyed is dropped instead of touching freed memory.

#include "platform/dns_sd/dns_service_conversions.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::windows {

struct ServiceInstance {
    std::wstring instanceName; // the full name, "<name>._corvane._tcp.local"
    std::wstring hostName;
    std::vector<std::uint32_t> ipv4;                // IP4_ADDRESS values
    std::vector<std::array<std::uint8_t, 16>> ipv6; // IP6_ADDRESS bytes
    unsigned short port = 0;
    dnsservice::TxtPairs txt;
    unsigned long interfaceIndex = 0;
};

// One registration; `completed(status)` runs on a system thread when the system has taken it
// (status 0) or refused it.
class ServiceRegistration {
public:
    using Completion = std::function<void(unsigned long status)>;
    ServiceRegistration();
    ~ServiceRegistration();
    ServiceRegistration(const ServiceRegistration&) = delete;
    ServiceRegistration& operator=(const ServiceRegistration&) = delete;

    // 0 or dnsservice::requestPending when taken; any other value is the failure.
    unsigned long start(const ServiceInstance& instance, Completion completed);
    unsigned long stop();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Browsing one service type: `found(status, instance names)` for each answer.
class ServiceBrowse {
public:
    using Found = std::function<void(unsigned long status, std::vector<std::wstring> names)>;
    ServiceBrowse();
    ~ServiceBrowse();
    ServiceBrowse(const ServiceBrowse&) = delete;
    ServiceBrowse& operator=(const ServiceBrowse&) = delete;

    unsigned long start(const std::wstring& queryName, Found found);
    void cancel();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Resolving one instance: `resolved(status, instance)` once.
class ServiceResolve {
public:
    using Resolved = std::function<void(unsigned long status, std::optional<ServiceInstance>)>;
    ServiceResolve();
    ~ServiceResolve();
    ServiceResolve(const ServiceResolve&) = delete;
    ServiceResolve& operator=(const ServiceResolve&) = delete;

    unsigned long start(const std::wstring& instanceName, unsigned long interfaceIndex,
                        Resolved resolved);
    void cancel();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace corvane::windows
