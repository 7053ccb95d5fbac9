/*
 * Turns command line arguments into a HostOptions, or stops at the first one it cannot use and
 * gives the reason.
 */
#include "host/host_options.h"

namespace corvane::host {

// The list must not include the program's name, which would be an unknown argument. `error` must
// not be null, as each failure writes to it.
std::optional<HostOptions> HostOptions::parse(const QStringList& arguments, QString* error) {
    HostOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        QString* target = nullptr;
        if (argument == QLatin1String("--home"))
            target = &options.home;
        else if (argument == QLatin1String("--gallery"))
            target = &options.galleryFolder;
        if (!target) {
            *error = QStringLiteral("unknown argument: %1").arg(argument);
            return std::nullopt;
        }
        if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
            *error = QStringLiteral("%1 needs a folder").arg(argument);
            return std::nullopt;
        }
        *target = arguments.at(++i);
    }
    // Options not given keep their defaults, and a repeated one keeps its last value.
    return options;
}

} // namespace corvane::host
