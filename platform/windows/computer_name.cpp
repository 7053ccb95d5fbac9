/*
 * Queries the name in two calls, the first only to learn the buffer size.
 */
#include "platform/windows/computer_name.h"

#include <windows.h>

namespace corvane::windows {

std::wstring fullyQualifiedComputerName() {
    DWORD size = 0;
    GetComputerNameExW(ComputerNameDnsFullyQualified, nullptr, &size);
    if (size == 0)
        return {};
    std::wstring name(size, L'\0');
    if (!GetComputerNameExW(ComputerNameDnsFullyQualified, name.data(), &size))
        return {};
    // On success size no longer counts the terminating null, so this trims it.
    name.resize(size);
    return name;
}

} // namespace corvane::windows
