#include "host/windows/title_bar_theme.h"

#include "platform/windows/app_mode.h"

#include <windows.h>
// Declared in terms of windows.h.
#include <dwmapi.h>

namespace corvane::windows {

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, named in the SDK only from Windows 11's.
constexpr DWORD immersiveDarkModeAttribute = 20;

} // namespace

void applyTitleBarTheme(HWND__* window) {
    const std::optional<bool> light = appsUseLightTheme();
    if (!light)
        return;
    const BOOL dark = *light ? FALSE : TRUE;
    DwmSetWindowAttribute(window, immersiveDarkModeAttribute, &dark, sizeof(dark));
}

bool isTitleBarThemeMessage(const void* message) {
    return static_cast<const MSG*>(message)->message == WM_DWMCOLORIZATIONCOLORCHANGED ||
           isAppModeChangeMessage(message);
}

HWND__* windowOfMessage(const void* message) {
    return static_cast<const MSG*>(message)->hwnd;
}

} // namespace corvane::windows
