/*
 * Loads the program's icon from its own executable in the two sizes the system asks for and hands
 * both to a window.
 */
#include "host/windows/window_icon.h"

#include <windows.h>

namespace corvane::windows {

namespace {

// Shared icons belong to the system: nothing to destroy.
HICON programIcon(int widthMetric, int heightMetric) {
    // Picks the image by the system's current icon metrics; LR_SHARED lets repeated loads return
    // the same handle.
    return static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(programIconResource), IMAGE_ICON,
                   GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric), LR_SHARED));
}

} // namespace

void applyProgramIcon(HWND__* window) {
    // When a size does not load, no message is sent and the window keeps the icon it has.
    if (const HICON bigIcon = programIcon(SM_CXICON, SM_CYICON))
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
    if (const HICON smallIcon = programIcon(SM_CXSMICON, SM_CYSMICON))
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
}

} // namespace corvane::windows
