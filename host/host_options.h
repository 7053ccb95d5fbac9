#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace corvane::host {

// What the desktop program's arguments ask for.
struct HostOptions {
    // Documents folder and file secret store in this folder instead of the user's own.
    QString home;
    // Render every screen into PNG files in this folder, then exit.
    QString galleryFolder;

    // Nothing, with `error` set, when the arguments do not read.
    static std::optional<HostOptions> parse(const QStringList& arguments, QString* error);
};

} // namespace corvane::host
