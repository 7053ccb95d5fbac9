#include "network/sync/sync_time.h"

#include "common/errors.h"
#include "common/instant.h"

namespace corvane {

// Records hold QDateTime (the stores keep whole seconds); the text form is the shared one.
QString syncTimeToString(const QDateTime& time) {
    return formatIsoInstant(Instant(std::chrono::milliseconds(time.toMSecsSinceEpoch())));
}

std::optional<QDateTime> syncTimeFromString(const QString& text) {
    try {
        const Instant instant = parseIsoInstant(text);
        const auto ms = std::chrono::floor<std::chrono::milliseconds>(instant.time_since_epoch());
        return QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::UTC);
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

} // namespace corvane
