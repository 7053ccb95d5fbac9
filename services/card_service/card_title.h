#pragma once

#include <QString>

namespace corvane {

// A card's title: its first line that is not blank, without surrounding white space (a
// carriage return counts as white space), or empty when every line is blank.
QString extractCardTitle(const QString& text);

// The title a card is saved with, from its text (export also heads a file with it, as one line):
// `extractCardTitle`, or "Untitled" when that is empty.
QString titleOrUntitled(const QString& text);

// A stored title as the screens show it: without surrounding white space, or "Untitled" when
// that leaves nothing. A peer's title may hold line breaks; the screens keep them.
QString shownTitle(const QString& storedTitle);

} // namespace corvane
