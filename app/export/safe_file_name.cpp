#include "app/export/safe_file_name.h"

#include <QStringList>

namespace corvane {

namespace {

bool refusedByWindows(char16_t c) {
    return QStringView(u"/\\:*?\"<>|").contains(QChar(c));
}

bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

void trimEnds(QString& name) {
    qsizetype start = 0;
    while (start < name.size() && (name.at(start) == u' ' || name.at(start) == u'.'))
        ++start;
    qsizetype end = name.size();
    while (end > start && (name.at(end - 1) == u' ' || name.at(end - 1) == u'.'))
        --end;
    name = name.mid(start, end - start);
}

// Separators and the characters Windows refuses become underscores, white space and control
// characters one space, half a surrogate pair an underscore.
QString cleaned(const QString& wanted) {
    const QString text = wanted.normalized(QString::NormalizationForm_C);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (c.isSurrogate() || refusedByWindows(c.unicode())) {
            out += u'_';
        } else if (c.isSpace() || isControl(c.unicode())) {
            if (!out.endsWith(u' '))
                out += u' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Windows opens a device for these in any case, whatever follows the first full stop, and
// also with spaces before it ("nul .txt").
bool isDeviceName(const QString& name) {
    QString base = name.section(u'.', 0, 0);
    while (base.endsWith(u' '))
        base.chop(1);
    base = base.toUpper();
    static const QStringList names = {QStringLiteral("CON"),    QStringLiteral("PRN"),
                                      QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                      QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (names.contains(base))
        return true;
    if (base.size() != 4 || !(base.startsWith(u"COM") || base.startsWith(u"LPT")))
        return false;
    const char16_t digit = base.at(3).unicode();
    return (digit >= u'0' && digit <= u'9') || digit == u'\u00b9' || digit == u'\u00b2' ||
           digit == u'\u00b3';
}

qsizetype utf8Bytes(char32_t codePoint) {
    if (codePoint < 0x80)
        return 1;
    if (codePoint < 0x800)
        return 2;
    return codePoint < 0x10000 ? 3 : 4;
}

qsizetype utf8Bytes(const QString& text) {
    return text.toUtf8().size();
}

// The longest start of `stem` within both bounds, never half a surrogate pair.
QString cut(const QString& stem, qsizetype maxUnits, qsizetype maxBytes) {
    qsizetype units = 0;
    qsizetype bytes = 0;
    while (units < stem.size()) {
        const bool pair = stem.at(units).isHighSurrogate() && units + 1 < stem.size();
        const qsizetype width = pair ? 2 : 1;
        const char32_t codePoint = pair ? QChar::surrogateToUcs4(stem.at(units), stem.at(units + 1))
                                        : stem.at(units).unicode();
        if (units + width > maxUnits || bytes + utf8Bytes(codePoint) > maxBytes)
            break;
        units += width;
        bytes += utf8Bytes(codePoint);
    }
    QString kept = stem.left(units);
    trimEnds(kept);
    return kept;
}

QString stemOf(const QString& wanted, const QString& extension) {
    QString stem = cleaned(wanted);
    trimEnds(stem);
    if (stem.isEmpty())
        stem = QStringLiteral("Untitled");
    if (isDeviceName(stem + extension))
        stem.prepend(u'_');
    return stem;
}

// "stem.ext" for 1, "stem (n).ext" after, the stem cut to keep the whole within bounds.
QString numbered(const QString& stem, const QString& extension, int number) {
    const QString suffix = number > 1 ? QStringLiteral(" (%1)").arg(number) : QString();
    const QString tail = suffix + extension;
    return cut(stem, maxFileNameLength - tail.size(), maxFileNameBytes - utf8Bytes(tail)) + tail;
}

struct Chosen {
    QString name;
    int number = 1;
};

Chosen firstFree(const QString& stem, const QString& extension, const QSet<QString>& takenKeys,
                 int from) {
    for (int number = from;; ++number) {
        QString name = numbered(stem, extension, number);
        if (!takenKeys.contains(fileNameKey(name)))
            return {std::move(name), number};
    }
}

} // namespace

QString fileNameKey(const QString& name) {
    return name.normalized(QString::NormalizationForm_C).toCaseFolded();
}

QString safeFileName(const QString& wanted, const QString& extension,
                     const QSet<QString>& takenKeys) {
    return firstFree(stemOf(wanted, extension), extension, takenKeys, 1).name;
}

QString fileNameExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return {};
    const QStringView extension = QStringView(name).mid(dot + 1);
    if (extension.isEmpty() || extension.size() > 10)
        return {};
    for (const QChar c : extension) {
        if (c.unicode() >= 128 || !c.isLetterOrNumber())
            return {};
    }
    return name.mid(dot);
}

void FolderFileNames::reserve(const QString& name) {
    m_takenKeys.insert(fileNameKey(name));
}

QString FolderFileNames::add(const QString& wanted, const QString& extension) {
    const QString stem = stemOf(wanted, extension);
    const QString plainKey = fileNameKey(numbered(stem, extension, 1));
    Chosen chosen = firstFree(stem, extension, m_takenKeys, m_nextNumbers.value(plainKey, 1));
    m_nextNumbers.insert(plainKey, chosen.number + 1);
    m_takenKeys.insert(fileNameKey(chosen.name));
    return std::move(chosen.name);
}

} // namespace corvane
