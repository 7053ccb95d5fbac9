#pragma once

#include <optional>

namespace corvane::windows {

// The user's app mode: true for light, false for dark ("AppsUseLightTheme" under the current
// user's Personalize key); none when the value cannot be read.
std::optional<bool> appsUseLightTheme();

// Whether `message`, a MSG, is the system's notice that the app mode may have changed: a
// WM_SETTINGCHANGE for "ImmersiveColorSet".
bool isAppModeChangeMessage(const void* message);

} // namespace corvane::windows
