#pragma once

#include <QString>

namespace corvane {

// The MIME type recorded for a picked file, from its name's extension (the part after the last
// full stop, or the whole name without one), compared in lower case. Only image types the
// viewer shows are told apart; everything else is "application/octet-stream".
QString attachmentMimeType(const QString& fileName);

} // namespace corvane
