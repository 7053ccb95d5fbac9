/*
 * Reads the process's arguments from the system's wide command line and hands them on as UTF-8, so
 * characters outside the active code page survive. commandLineArguments splits the line and
 * utf8FromUtf16 converts each piece. Failures show as empty results, not as exceptions.
 */
#include "host/windows/command_line.h"

#include <windows.h>
// Declared in terms of windows.h.
#include <cwchar>
#include <memory>
#include <shellapi.h>

namespace corvane::windows {

namespace {

// The longest command line Windows accepts.
constexpr std::size_t maximumCharacters = 32767;

} // namespace

std::string utf8FromUtf16(const wchar_t* text) {
    if (text == nullptr)
        return {};
    const int length = static_cast<int>(wcsnlen(text, maximumCharacters));
    if (length == 0)
        return {};
    // This call only measures, the second one writes. With an explicit length, no terminator is
    // counted: "é" has length 1 and size 2.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string converted(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, converted.data(), size,
                            nullptr, nullptr) != size)
        return {};
    return converted;
}

std::vector<std::string> commandLineArguments() {
    int count = 0;
    // The array and its strings are one block, released by a single LocalFree.
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> arguments(
        CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    if (!arguments)
        return {};
    std::vector<std::string> result;
    // An argument that does not convert stays in the list as an empty string, so the later ones
    // keep their positions.
    for (int i = 1; i < count; ++i)
        result.push_back(utf8FromUtf16(arguments.get()[i]));
    return result;
}

} // namespace corvane::windows
