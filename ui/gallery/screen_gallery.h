#pragma once

#include <QString>

namespace corvane {

// Renders every page and dialog, in light and dark at 480, 800 and 1280 logical pixels wide,
// into PNG files in `folder` named <screen>-<state>-<theme>-<width>.png. Uses a runtime of its
// own over a memory secret store and a temporary folder, with no LAN services. False when a
// screen could not be rendered (the reason is on the console).
bool renderScreenGallery(const QString& folder);

} // namespace corvane
