/*
 * Registers, browses for and resolves network services, turning the system's C callbacks into
 * std::function calls. Starting an operation stores its handler in a process-wide registry and
 * passes the handler's number as the query context; the callbacks look it up by that number, run
 * it and free what the system handed over. Starting again first ends the object's previous
 * operation. Ending one removes its handler before telling the system, so later completions find
 * nothing to call.
 */
#include "platform/windows/dns_service.h"

// clang-format off
// windns.h needs the declarations of windows.h before it.
#include <windows.h>
#include <windns.h>
// clang-format on

#include <cstring>
#include <map>
#include <mutex>

namespace corvane::windows {

namespace {

using Handler = std::function<void(DWORD, PDNS_SERVICE_INSTANCE, PDNS_RECORD)>;

// Live operations by number; a completion for a number no longer here is dropped.
class Registry {
public:
    static Registry& instance() {
        static Registry registry;
        return registry;
    }
    std::uintptr_t add(Handler handler) {
        const std::lock_guard lock(m_mutex);
        // Numbers start at 1, which leaves 0 to mean "no operation" in the State structs.
        const auto id = ++m_next;
        m_handlers.emplace(id, std::move(handler));
        return id;
    }
    void remove(std::uintptr_t id) {
        const std::lock_guard lock(m_mutex);
        m_handlers.erase(id);
    }
    void call(void* context, DWORD status, PDNS_SERVICE_INSTANCE instance, PDNS_RECORD records) {
        Handler handler;
        {
            const std::lock_guard lock(m_mutex);
            const auto it = m_handlers.find(reinterpret_cast<std::uintptr_t>(context));
            if (it == m_handlers.end())
                return;
            // The handler is copied out and run without the lock, so it may itself start or stop
            // operations without deadlocking on m_mutex. As a result, remove does not wait for a
            // handler that is already running.
            handler = it->second;
        }
        handler(status, instance, records);
    }

private:
    std::mutex m_mutex;
    std::uintptr_t m_next = 0;
    std::map<std::uintptr_t, Handler> m_handlers;
};

// The context is the number itself, not an address. It is never dereferenced, so it can outlast
// the object that started the operation.
void* contextOf(std::uintptr_t id) {
    return reinterpret_cast<void*>(id);
}

// Copies everything, because the callback frees the system's instance as soon as the handler
// returns. Null texts become empty strings, and each address list ends up with one entry or none.
ServiceInstance fromInstance(const DNS_SERVICE_INSTANCE& instance) {
    ServiceInstance result;
    result.instanceName = instance.pszInstanceName ? instance.pszInstanceName : L"";
    result.hostName = instance.pszHostName ? instance.pszHostName : L"";
    if (instance.ip4Address)
        result.ipv4.push_back(*instance.ip4Address);
    if (instance.ip6Address) {
        std::array<std::uint8_t, 16> bytes{};
        std::memcpy(bytes.data(), instance.ip6Address, bytes.size());
        result.ipv6.push_back(bytes);
    }
    result.port = instance.wPort;
    result.txt =
        dnsservice::fromKeyValueArrays(instance.keys, instance.values, instance.dwPropertyCount);
    result.interfaceIndex = instance.dwInterfaceIndex;
    return result;
}

// The instance is freed here whether or not a handler was found, so handlers must neither free it
// nor keep pointers into it.
void WINAPI registerCompleted(DWORD status, PVOID context, PDNS_SERVICE_INSTANCE instance) {
    Registry::instance().call(context, status, instance, nullptr);
    if (instance)
        DnsServiceFreeInstance(instance);
}

void WINAPI browseCompleted(DWORD status, PVOID context, PDNS_RECORD records) {
    Registry::instance().call(context, status, nullptr, records);
    if (records)
        DnsRecordListFree(records, DnsFreeRecordList);
}

void WINAPI resolveCompleted(DWORD status, PVOID context, PDNS_SERVICE_INSTANCE instance) {
    Registry::instance().call(context, status, instance, nullptr);
    if (instance)
        DnsServiceFreeInstance(instance);
}

} // namespace

// The request outlives start because stop passes the same one to DnsServiceDeRegister, and it
// points to the instance.
struct ServiceRegistration::State {
    std::uintptr_t id = 0;
    PDNS_SERVICE_INSTANCE instance = nullptr;
    DNS_SERVICE_REGISTER_REQUEST request{};
};

ServiceRegistration::ServiceRegistration()
    : m_state(std::make_unique<State>()) {}

ServiceRegistration::~ServiceRegistration() {
    stop();
}

unsigned long ServiceRegistration::start(const ServiceInstance& service, Completion completed) {
    stop();
    const auto arrays = dnsservice::toKeyValueArrays(service.txt);
    std::vector<PCWSTR> keys;
    std::vector<PCWSTR> values;
    for (std::size_t i = 0; i < arrays.keys.size(); ++i) {
        keys.push_back(arrays.keys[i].c_str());
        values.push_back(arrays.values[i].c_str());
    }
    // The instance copies every text, so the arrays above may go.
    m_state->instance = DnsServiceConstructInstance(
        service.instanceName.c_str(), service.hostName.c_str(), nullptr, nullptr, service.port, 0,
        0, static_cast<DWORD>(keys.size()), keys.data(), values.data());
    if (!m_state->instance)
        return ERROR_OUTOFMEMORY;
    // The handler is added before the request is made, since the completion may arrive on another
    // thread before DnsServiceRegister returns.
    m_state->id = Registry::instance().add(
        [completed = std::move(completed)](DWORD status, PDNS_SERVICE_INSTANCE, PDNS_RECORD) {
            completed(status);
        });
    m_state->request = {};
    m_state->request.Version = DNS_QUERY_REQUEST_VERSION1;
    m_state->request.InterfaceIndex = 0;
    m_state->request.pServiceInstance = m_state->instance;
    m_state->request.pRegisterCompletionCallback = registerCompleted;
    m_state->request.pQueryContext = contextOf(m_state->id);
    const DWORD status = DnsServiceRegister(&m_state->request, nullptr);
    // After a refusal, stop takes the handler out and frees the instance. The caller still gets
    // the status of the refused registration, not that of stop.
    if (status != dnsservice::requestPending && status != ERROR_SUCCESS)
        stop();
    return status;
}

// Returns the status of the withdrawal call, or ERROR_SUCCESS when nothing was registered. The
// number is cleared on the way, so a second call does not withdraw again.
unsigned long ServiceRegistration::stop() {
    DWORD status = ERROR_SUCCESS;
    if (m_state->id) {
        Registry::instance().remove(m_state->id);
        m_state->id = 0;
        // Withdrawing completes through the same callback, which now finds no handler.
        status = DnsServiceDeRegister(&m_state->request, nullptr);
    }
    if (m_state->instance) {
        DnsServiceFreeInstance(m_state->instance);
        m_state->instance = nullptr;
    }
    return status;
}

// queryName owns the text that request.QueryName points to, and the browse call fills cancel,
// which is handed back to the system to end the browse.
struct ServiceBrowse::State {
    std::uintptr_t id = 0;
    std::wstring queryName;
    DNS_SERVICE_BROWSE_REQUEST request{};
    DNS_SERVICE_CANCEL cancel{};
};

ServiceBrowse::ServiceBrowse()
    : m_state(std::make_unique<State>()) {}

ServiceBrowse::~ServiceBrowse() {
    cancel();
}

unsigned long ServiceBrowse::start(const std::wstring& queryName, Found found) {
    cancel();
    m_state->queryName = queryName;
    m_state->id = Registry::instance().add(
        [found = std::move(found)](DWORD status, PDNS_SERVICE_INSTANCE, PDNS_RECORD records) {
            std::vector<std::wstring> names;
            // The DnsService API is wide-only: its records are DNS_RECORDW whatever UNICODE says.
            for (auto* record = reinterpret_cast<PDNS_RECORDW>(records); record;
                 record = record->pNext) {
                // A zero time to live withdraws the service: not a sighting.
                if (record->wType == DNS_TYPE_PTR && record->dwTtl > 0 &&
                    record->Data.PTR.pNameHost)
                    names.emplace_back(record->Data.PTR.pNameHost);
            }
            // Called even when names is empty, as after an error. An answer with two PTR records,
            // one with a time to live of 120 and one of 0, gives one name.
            found(status, std::move(names));
        });
    m_state->request = {};
    m_state->request.Version = DNS_QUERY_REQUEST_VERSION1;
    m_state->request.InterfaceIndex = 0;
    m_state->request.QueryName = m_state->queryName.c_str();
    m_state->request.pBrowseCallback = browseCompleted;
    m_state->request.pQueryContext = contextOf(m_state->id);
    const DNS_STATUS status = DnsServiceBrowse(&m_state->request, &m_state->cancel);
    // Only requestPending means that the browse is running. On any other status the handler is
    // dropped at once, and a later cancel does nothing.
    if (status != dnsservice::requestPending) {
        Registry::instance().remove(m_state->id);
        m_state->id = 0;
    }
    return status;
}

void ServiceBrowse::cancel() {
    if (!m_state->id)
        return;
    // The handler goes first, so a completion caused by the cancelling itself is not reported to
    // found.
    Registry::instance().remove(m_state->id);
    m_state->id = 0;
    DnsServiceBrowseCancel(&m_state->cancel);
}

// The handler stays in the registry after its answer, until cancel, another start or the
// destructor removes it.
struct ServiceResolve::State {
    std::uintptr_t id = 0;
    std::wstring queryName;
    DNS_SERVICE_RESOLVE_REQUEST request{};
    DNS_SERVICE_CANCEL cancel{};
};

ServiceResolve::ServiceResolve()
    : m_state(std::make_unique<State>()) {}

ServiceResolve::~ServiceResolve() {
    cancel();
}

unsigned long ServiceResolve::start(const std::wstring& instanceName, unsigned long interfaceIndex,
                                    Resolved resolved) {
    cancel();
    m_state->queryName = instanceName;
    m_state->id =
        Registry::instance().add([resolved = std::move(resolved)](
                                     DWORD status, PDNS_SERVICE_INSTANCE instance, PDNS_RECORD) {
            // A missing instance reaches the caller as nullopt, with the status giving the reason.
            resolved(status, instance ? std::optional(fromInstance(*instance)) : std::nullopt);
        });
    m_state->request = {};
    m_state->request.Version = DNS_QUERY_REQUEST_VERSION1;
    m_state->request.InterfaceIndex = interfaceIndex;
    m_state->request.QueryName = m_state->queryName.data();
    m_state->request.pResolveCompletionCallback = resolveCompleted;
    m_state->request.pQueryContext = contextOf(m_state->id);
    const DNS_STATUS status = DnsServiceResolve(&m_state->request, &m_state->cancel);
    if (status != dnsservice::requestPending) {
        Registry::instance().remove(m_state->id);
        m_state->id = 0;
    }
    return status;
}

void ServiceResolve::cancel() {
    if (!m_state->id)
        return;
    Registry::instance().remove(m_state->id);
    m_state->id = 0;
    DnsServiceResolveCancel(&m_state->cancel);
}

} // namespace corvane::windows
