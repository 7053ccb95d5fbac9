/*
 * Reads the light or dark setting from the registry and recognises the message that announces a
 * change. The message does not carry the new mode, so it has to be read again.
 */
#include "platform/windows/app_mode.h"

#include <cwchar>
#include <windows.h>

namespace corvane::windows {

std::optional<bool> appsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value != 0;
}

bool isAppModeChangeMessage(const void* message) {
    const auto* msg = static_cast<const MSG*>(message);
    // lParam is tested first because the comparison below reads through it.
    if (msg->message != WM_SETTINGCHANGE || msg->lParam == 0)
        return false;
    return std::wcscmp(reinterpret_cast<const wchar_t*>(msg->lParam), L"ImmersiveColorSet") == 0;
}

} // namespace corvane::windows
