#pragma once

struct HWND__;

namespace corvane::windows {

// The program's icon resource (host/windows/corvane.rc).
constexpr int programIconResource = 101;

// Gives the window the program's icon in the title bar and the task bar (Qt looks for its own
// resource name only).
void applyProgramIcon(HWND__* window);

} // namespace corvane::windows
