#pragma once

#include <QString>

namespace corvane {

// A card's title: its first line that is not blank, without surrounding white space (a
// carriage return counts as white space), or empty when every line is blank.
QString extractCardTitle(const QString& text);

} // namespace corvane
