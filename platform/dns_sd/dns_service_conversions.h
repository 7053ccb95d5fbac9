#pragma once

// What the Windows DnsService backend converts, kept free of Windows and Qt headers so that it
// is unit-tested on every system.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::dnsservice {

using TxtPairs = std::vector<std::pair<std::wstring, std::wstring>>;

// windns.h of MinGW lacks it: the asynchronous call was taken and will complete later.
inline constexpr unsigned long requestPending = 9506;

// "_corvane._tcp.local", the name to browse; an empty domain is "local".
std::wstring browseQueryName(std::wstring_view type, std::wstring_view domain);
// "Corvane-1a2b3c4d._corvane._tcp.local", the full name to register and resolve.
std::wstring instanceQueryName(std::wstring_view name, std::wstring_view type,
                               std::wstring_view domain);

struct InstanceName {
    std::wstring name;
    std::wstring type;
    std::wstring domain;
    friend bool operator==(const InstanceName&, const InstanceName&) = default;
};
// Splits a full instance name at the service type ("<name>.<type>.<domain>", a trailing dot
// allowed); nothing when the name does not hold `type` after a non-empty instance name.
std::optional<InstanceName> splitInstanceName(std::wstring_view fullName, std::wstring_view type);

// TXT attributes as the parallel key and value arrays of DNS_SERVICE_INSTANCE.
struct KeyValueArrays {
    std::vector<std::wstring> keys;
    std::vector<std::wstring> values;
};
KeyValueArrays toKeyValueArrays(const TxtPairs& txt);
// The arrays back to pairs; null arrays or entries read as empty, a null key is skipped.
TxtPairs fromKeyValueArrays(const wchar_t* const* keys, const wchar_t* const* values,
                            unsigned long count);

// An IP4_ADDRESS (network byte order in memory) as dotted decimal text.
std::string ipv4Text(std::uint32_t address);

} // namespace corvane::dnsservice
