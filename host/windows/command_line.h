#pragma once

#include <string>
#include <vector>

namespace corvane::windows {

// The process's arguments after the program path, split by the system's rules and in UTF-8;
// empty when the command line cannot be split.
std::vector<std::string> commandLineArguments();

// At most the first 32767 characters of `text` in UTF-8; empty when they do not convert
// (a lone surrogate).
std::string utf8FromUtf16(const wchar_t* text);

} // namespace corvane::windows
