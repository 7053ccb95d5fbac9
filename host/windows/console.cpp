#include "host/windows/console.h"

#include <cstdio>
#include <io.h>
#include <iostream>
#include <windows.h>

namespace corvane::windows {

namespace {

// A redirected stream (to a file or a pipe) keeps its destination.
bool hasDestination(DWORD stream) {
    const HANDLE handle = GetStdHandle(stream);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace

bool attachConsole() {
    const bool outputRedirected = hasDestination(STD_OUTPUT_HANDLE);
    const bool errorRedirected = hasDestination(STD_ERROR_HANDLE);
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!IsDebuggerPresent() || !AllocConsole())
            return false;
    }
    FILE* reopened = nullptr;
    // When a stream cannot be reopened, it shares standard output's descriptor instead.
    if (!outputRedirected && freopen_s(&reopened, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (!errorRedirected && freopen_s(&reopened, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    // The C++ streams follow the reopened C streams.
    std::ios::sync_with_stdio();
    return true;
}

} // namespace corvane::windows
