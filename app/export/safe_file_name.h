#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace corvane {

// The longest name made here: in UTF-16 units, and in UTF-8 bytes (Linux file systems stop
// at 255).
inline constexpr qsizetype maxFileNameLength = 100;
inline constexpr qsizetype maxFileNameBytes = 255;

// How names are compared: Windows and macOS take "Plan.md" and "PLAN.md" for one file, and
// macOS one Unicode normalization for another.
QString fileNameKey(const QString& name);

// `wanted` (a card title, an attachment's name without its extension) plus `extension` (".md",
// or an attachment's own) as one file name that means the same on Windows and Linux: no
// separators, no characters Windows refuses (control characters become spaces, runs of white
// space one), no leading dots or spaces, no trailing dots or spaces, no device name ("CON",
// "com1.txt": an underscore goes first), bounded as above without splitting a surrogate pair;
// "Untitled" when nothing is left. When its key is in `takenKeys` (keys of `fileNameKey`),
// the first free of "Name (2).md", "Name (3).md", …
QString safeFileName(const QString& wanted, const QString& extension,
                     const QSet<QString>& takenKeys);

// The extension of `name` ("photo.JPG" gives ".JPG") when 1 to 10 ASCII letters and digits
// follow its last full stop and the name does not start there; else empty.
QString fileNameExtension(const QString& name);

// The names of one folder: those found on disk, then each one given out, which are never
// given again. Numbering goes on where it stopped, so many cards of one title stay cheap.
class FolderFileNames {
public:
    void reserve(const QString& name);
    // `safeFileName` against every name so far; it counts as taken from now on.
    QString add(const QString& wanted, const QString& extension);

private:
    QSet<QString> m_takenKeys;
    QHash<QString, int> m_nextNumbers; // by the key of the unnumbered name
};

} // namespace corvane
