#pragma once

#include <QString>

namespace corvane {

// Which rule types a picked file: the two screens that pick files differ on purpose. A new card's
// files (and the command line's) know HEIF pictures, and a name without a full stop is its own
// extension ("png" is a PNG picture). A new revision's files know PDF, plain text and JSON but
// not HEIF, and a name without a full stop, or whose only one starts it (".png"), has none.
enum class FileTyping { NewCard, NewRevision };

// The MIME type recorded for a picked file, from its name's extension (the part after the last
// full stop), compared in lower case; "application/octet-stream" for one the rule does not know.
QString attachmentMimeType(const QString& fileName, FileTyping typing);

// Whether a MIME type is shown as a picture ("image/…").
bool isPictureMimeType(const QString& mimeType);

// The icon kind of a MIME type, which the views map to glyphs (`Icons.forKind`): "image",
// "pdf", "text", "archive" or "file".
QString attachmentKind(const QString& mimeType);

} // namespace corvane
