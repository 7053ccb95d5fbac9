#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace corvane {

// What the screens ask of the desktop beyond the runtime; the host fills it with the system's
// services, tests and the gallery with their own.
struct DesktopServices {
    // Opens a link in the default browser; false when the system could not.
    std::function<bool(const QUrl&)> openUrl;
    // The application's version text; empty when the platform cannot tell.
    QString version;
};

} // namespace corvane
