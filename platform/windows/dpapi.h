#pragma once

#include <string>
#include <string_view>

namespace corvane::windows {

// Encrypts bytes for the current Windows user (CryptProtectData); throws std::runtime_error.
std::string protectForCurrentUser(std::string_view plain);
// Reverses protectForCurrentUser; throws std::runtime_error when the data does not open.
std::string unprotectForCurrentUser(std::string_view sealed);

} // namespace corvane::windows
