#pragma once

#include <QString>

namespace corvane {

// A card's title: its first line that is not blank, without surrounding white space (a
// carriage return counts as white space), or empty when every line is blank.
QString extractCardTitle(const QString& text);

// The title a card is saved with and shown under, from its text or its stored title (which a
// peer may send holding line breaks): `extractCardTitle`, or "Untitled" when that is empty.
QString titleOrUntitled(const QString& text);

} // namespace corvane
