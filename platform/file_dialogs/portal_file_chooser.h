#pragma once

#include <chrono>

namespace corvane {

// Whether a desktop portal with a file chooser runs on the session bus. Qt reaches the desktop's
// own file dialog through it (its "xdgdesktopportal" platform theme), but without a running
// portal that theme's dialog cancels at once, so the host asks for the theme only after this.
// Starts no portal that is installed but not running, and waits at most `patience` for an
// answer. Works before the application object exists (on its own bus connection).
bool portalFileChooserRuns(std::chrono::milliseconds patience = std::chrono::milliseconds(500));

} // namespace corvane
