#pragma once

// The window handle type without <windows.h> (HWND is a pointer to it).
struct HWND__;

namespace corvane::windows {

// A dark title bar when the user's app mode is dark, a light one when it is light; unchanged
// when the app mode cannot be read.
void applyTitleBarTheme(HWND__* window);

// Whether `message`, a MSG, is one after which the title bar follows the app mode again: the
// window manager's colourisation change, or the settings change of the app mode.
bool isTitleBarThemeMessage(const void* message);

// The window a MSG is addressed to.
HWND__* windowOfMessage(const void* message);

} // namespace corvane::windows
