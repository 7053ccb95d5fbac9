#pragma once

#include <QDateTime>
#include <QString>

namespace corvane {

// How the card screens write sizes, times and titles, and which icon a file gets.

// "1023 B", "1.3 KB", "1024.0 KB", "1.0 MB": one decimal, halves rounded up.
QString formatAttachmentSize(qint64 bytes);

// The card page's MIME type rule: the extension after the last full stop (none when the only
// full stop starts the name), in lower case. Knows pdf, txt and json; the add page's rule
// (`attachmentMimeType`) knows heif instead.
QString detailMimeType(const QString& fileName);

// Everything after the stored text's first line, without leading white space; empty for one
// line.
QString removeTitleLine(const QString& text);

// The title a revision shows or is saved with: its first line that is not blank, trimmed, or
// "Untitled".
QString titleOrUntitled(const QString& text);

// "Mar 5, 09:07" in the current local year, "Dec 25 2024, 18:30" otherwise; English months.
QString formatRevisionTime(const QDateTime& time,
                           const QDateTime& now = QDateTime::currentDateTime());

// Whether a MIME type is shown as a picture ("image/…").
bool isPictureMimeType(const QString& mimeType);

// Icon kinds the views map to glyphs (`Icons.forKind`): "image", "pdf", "text", "archive",
// "file".
// The add page's rule: pictures, PDF, everything else a generic file.
QString pickedAttachmentKind(const QString& mimeType);
// The attachment tiles' and viewer's rule: PDF, text, archives, everything else a generic file.
QString fileAttachmentKind(const QString& mimeType);

} // namespace corvane
