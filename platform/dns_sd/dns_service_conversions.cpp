/*
 * Joins and splits the dotted names DNS-SD uses, and turns TXT attributes and addresses into the
 * forms the Windows service calls work with. instanceQueryName builds on browseQueryName, and
 * splitInstanceName undoes the result when it is given the same type. The functions share no state
 * and can be called in any order.
 */
#include "platform/dns_sd/dns_service_conversions.h"

#include <cstring>

namespace corvane::dnsservice {

namespace {

std::wstring_view withoutTrailingDot(std::wstring_view text) {
    // Removes one dot at most, so "local." becomes "local"; the empty check comes first because
    // back() on an empty view is undefined.
    if (!text.empty() && text.back() == L'.')
        text.remove_suffix(1);
    return text;
}

} // namespace

std::wstring browseQueryName(std::wstring_view type, std::wstring_view domain) {
    std::wstring name(type);
    name += L'.';
    name += domain.empty() ? std::wstring_view(L"local") : withoutTrailingDot(domain);
    return name;
}

std::wstring instanceQueryName(std::wstring_view name, std::wstring_view type,
                               std::wstring_view domain) {
    std::wstring full(name);
    full += L'.';
    full += browseQueryName(type, domain);
    return full;
}

std::optional<InstanceName> splitInstanceName(std::wstring_view fullName, std::wstring_view type) {
    fullName = withoutTrailingDot(fullName);
    std::wstring marker(L".");
    marker += type;
    // The last occurrence: an instance name may itself contain dots.
    const auto at = fullName.rfind(marker);
    // Position 0 would mean an empty instance name. For "A.b._x._tcp.local" and type "_x._tcp" the
    // marker is found at 3, which gives the name "A.b" and the domain "local".
    if (at == std::wstring_view::npos || at == 0)
        return std::nullopt;
    const auto rest = fullName.substr(at + marker.size());
    // The type has to end at a label boundary: "a._x._tcpfoo.local" leaves "foo.local" here and is
    // refused.
    if (!rest.empty() && rest.front() != L'.')
        return std::nullopt;
    InstanceName result;
    result.name = std::wstring(fullName.substr(0, at));
    result.type = std::wstring(type);
    result.domain = rest.empty() ? std::wstring() : std::wstring(rest.substr(1));
    return result;
}

KeyValueArrays toKeyValueArrays(const TxtPairs& txt) {
    KeyValueArrays arrays;
    for (const auto& [key, value] : txt) {
        arrays.keys.push_back(key);
        arrays.values.push_back(value);
    }
    return arrays;
}

TxtPairs fromKeyValueArrays(const wchar_t* const* keys, const wchar_t* const* values,
                            unsigned long count) {
    TxtPairs txt;
    if (!keys)
        return txt;
    for (unsigned long i = 0; i < count; ++i) {
        if (!keys[i])
            continue;
        const wchar_t* value = values ? values[i] : nullptr;
        txt.emplace_back(keys[i], value ? value : L"");
    }
    return txt;
}

std::string ipv4Text(std::uint32_t address) {
    unsigned char bytes[4];
    // Copying the bytes keeps their memory order on any host: C0 00 02 0A prints as 192.0.2.10.
    std::memcpy(bytes, &address, sizeof bytes);
    return std::to_string(bytes[0]) + '.' + std::to_string(bytes[1]) + '.' +
           std::to_string(bytes[2]) + '.' + std::to_string(bytes[3]);
}

} // namespace corvane::dnsservice
