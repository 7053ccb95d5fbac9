#pragma once

#include <string>

namespace corvane::windows {

// The computer's fully qualified DNS name; empty when the query fails.
std::wstring fullyQualifiedComputerName();

} // namespace corvane::windows
