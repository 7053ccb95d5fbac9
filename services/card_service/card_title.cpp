/*
 * Takes a card's title from its text, or tidies a stored one for display, with "Untitled" standing
 * in for a blank result.
 */
#include "services/card_service/card_title.h"

#include <QList>

namespace corvane {

QString extractCardTitle(const QString& text) {
    // Splitting a view copies no line; only the one returned becomes a string.
    for (const auto line : QStringView(text).split(u'\n')) {
        const auto trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return trimmed.toString();
    }
    return {};
}

QString titleOrUntitled(const QString& text) {
    const QString title = extractCardTitle(text);
    return title.isEmpty() ? QStringLiteral("Untitled") : title;
}

QString shownTitle(const QString& storedTitle) {
    const QString trimmed = storedTitle.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Untitled") : trimmed;
}

} // namespace corvane
