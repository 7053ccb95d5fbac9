#include "features/cards/card_tile_list_model.h"

#include "services/card_service/card_title.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>

namespace corvane {

namespace {

// Enough for two lines of the widest tile; layout never sees the rest of a long text.
constexpr qsizetype previewCharacters = 300;
constexpr qsizetype titleCharacters = 200;
constexpr int previewLines = 3;
// Beyond this many inserted or removed rows a reset is cheaper for the view than the steps.
constexpr int stepLimit = 64;

bool listedBefore(const CardTilePtr& a, const CardTilePtr& b) {
    return cardTileListedBefore(*a, *b);
}

bool inListOrder(const QList<CardTilePtr>& tiles) {
    for (qsizetype i = 1; i < tiles.size(); ++i) {
        if (!listedBefore(tiles.at(i - 1), tiles.at(i)))
            return false;
    }
    return true;
}

bool looksAlike(const CardTile& a, const CardTile& b) {
    return a.title == b.title && a.preview == b.preview &&
           a.card.attachmentIds.size() == b.card.attachmentIds.size();
}

// Inserted plus removed rows between two lists in list order, up to `limit + 1`. A card whose
// newest revision changed counts as removed and inserted: it moves to the top.
int countSteps(const QList<CardTilePtr>& from, const QList<CardTilePtr>& to, int limit) {
    int steps = 0;
    qsizetype i = 0;
    qsizetype j = 0;
    while ((i < from.size() || j < to.size()) && steps <= limit) {
        if (j == to.size() || (i < from.size() && listedBefore(from.at(i), to.at(j)))) {
            ++steps;
            ++i;
        } else if (i == from.size() || listedBefore(to.at(j), from.at(i))) {
            ++steps;
            ++j;
        } else {
            ++i;
            ++j;
        }
    }
    return steps;
}

// Latin-1 letters in lower case; nothing else changes. Matches Qt's case folding within
// Latin-1 except for the micro sign, which folds to Greek outside it (and a needle or text
// with Greek takes Qt's comparison).
char latin1Lower(char16_t c) {
    const bool upper = (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
    return static_cast<char>(upper ? c + 0x20 : c);
}

// Writes `text` lowered at `out`; false at the first character beyond Latin-1.
bool writeLatin1Lower(char*& out, QStringView text) {
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
        *out++ = latin1Lower(c.unicode());
    }
    return true;
}

// The title, a line break and the text lowered; empty when they are not all Latin-1.
QByteArray latin1LowerOf(const QString& title, const QString& text) {
    QByteArray lower(title.size() + 1 + text.size(), Qt::Uninitialized);
    char* out = lower.data();
    if (!writeLatin1Lower(out, title))
        return {};
    *out++ = '\n';
    if (!writeLatin1Lower(out, text))
        return {};
    return lower;
}

std::optional<QByteArray> latin1LowerNeedle(const QString& needle) {
    QByteArray lower(needle.size(), Qt::Uninitialized);
    char* out = lower.data();
    // A line break would match across the title and the text.
    if (needle.contains(u'\n') || !writeLatin1Lower(out, needle))
        return std::nullopt;
    return lower;
}

// Finds a lowered needle in lowered texts: a short one by its first byte (memchr), a longer
// one skipping ahead by its length.
class Latin1Search {
public:
    explicit Latin1Search(const QByteArray& wanted)
        : m_wanted(wanted.constData(), wanted.size())
        , m_skipping(m_wanted.begin(), m_wanted.end()) {}

    bool in(const QByteArray& lower) const {
        const std::string_view text(lower.constData(), lower.size());
        if (m_wanted.size() < 4)
            return text.find(m_wanted) != std::string_view::npos;
        return std::search(text.begin(), text.end(), m_skipping) != text.end();
    }

private:
    std::string_view m_wanted;
    std::boyer_moore_horspool_searcher<std::string_view::const_iterator> m_skipping;
};

bool matchesQt(const CardTile& tile, const QString& needle) {
    return tile.card.title.contains(needle, Qt::CaseInsensitive) ||
           tile.card.text.contains(needle, Qt::CaseInsensitive);
}

} // namespace

QString cardTilePreview(const QString& text) {
    // Cut before trimming: a long text is never copied whole.
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    if (start == text.size())
        return QCoreApplication::translate("corvane::CardTileListModel", "No content");
    qsizetype end = std::min(text.size(), start + previewCharacters);
    qsizetype from = start;
    for (int line = 0; line < previewLines; ++line) {
        const qsizetype newline = text.indexOf(u'\n', from);
        if (newline < 0 || newline >= end)
            break;
        if (line == previewLines - 1)
            end = newline;
        from = newline + 1;
    }
    while (end > start && text.at(end - 1).isSpace())
        --end;
    return text.mid(start, end - start);
}

QList<CardTilePtr> makeCardTiles(const QList<CorvaneCard>& cards) {
    QList<CardTilePtr> tiles;
    tiles.reserve(cards.size());
    for (const CorvaneCard& card : cards) {
        auto tile = std::make_shared<CardTile>();
        tile->card = card;
        tile->title = shownTitle(card.title).left(titleCharacters);
        tile->preview = cardTilePreview(card.text);
        tile->latin1Lower = latin1LowerOf(card.title, card.text);
        tile->newestAt = card.createdAt.isValid() ? card.createdAt.toMSecsSinceEpoch()
                                                  : std::numeric_limits<qint64>::min();
        tiles.append(std::move(tile));
    }
    std::sort(tiles.begin(), tiles.end(), listedBefore);
    return tiles;
}

bool cardTileListedBefore(const CardTile& a, const CardTile& b) {
    if (a.newestAt != b.newestAt)
        return a.newestAt > b.newestAt;
    return a.card.cardId < b.card.cardId;
}

bool cardTileMatches(const CardTile& tile, const QString& needle) {
    const std::optional<QByteArray> bytes = latin1LowerNeedle(needle);
    if (!bytes || tile.latin1Lower.isEmpty())
        return matchesQt(tile, needle);
    return Latin1Search(*bytes).in(tile.latin1Lower);
}

CardTileListModel::CardTileListModel(QObject* parent)
    : QAbstractListModel(parent) {}

int CardTileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant CardTileListModel::data(const QModelIndex& index, int role) const {
    const CardTile* tile = index.isValid() ? tileAt(index.row()) : nullptr;
    if (!tile)
        return {};
    switch (role) {
    case CardIdRole:
        return tile->card.cardId;
    case TitleRole:
    case Qt::DisplayRole:
        return tile->title;
    case PreviewRole:
        return tile->preview;
    case AttachmentCountRole:
        return static_cast<int>(tile->card.attachmentIds.size());
    default:
        return {};
    }
}

QHash<int, QByteArray> CardTileListModel::roleNames() const {
    return {{CardIdRole, "cardId"},
            {TitleRole, "title"},
            {PreviewRole, "preview"},
            {AttachmentCountRole, "attachmentCount"}};
}

const CardTile* CardTileListModel::tileAt(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).get() : nullptr;
}

void CardTileListModel::setTiles(QList<CardTilePtr> tiles) {
    m_tiles = std::move(tiles);
    showRows(matching(m_tiles));
}

void CardTileListModel::setFilter(const QString& text) {
    if (text == m_filter)
        return;
    const QString needle = text.trimmed();
    // Typing on narrows what is shown: only the rows shown can still match.
    const bool narrowing = !m_needle.isEmpty() && needle.contains(m_needle, Qt::CaseInsensitive);
    m_filter = text;
    m_needle = needle;
    showRows(matching(narrowing ? m_rows : m_tiles));
}

QList<CardTilePtr> CardTileListModel::matching(const QList<CardTilePtr>& candidates) const {
    if (m_needle.isEmpty())
        return candidates;
    QList<CardTilePtr> rows;
    const std::optional<QByteArray> bytes = latin1LowerNeedle(m_needle);
    if (!bytes) {
        for (const CardTilePtr& tile : candidates) {
            if (matchesQt(*tile, m_needle))
                rows.append(tile);
        }
        return rows;
    }
    const Latin1Search search(*bytes);
    for (const CardTilePtr& tile : candidates) {
        const QByteArray& lower = tile->latin1Lower;
        if (lower.isEmpty() ? matchesQt(*tile, m_needle) : search.in(lower))
            rows.append(tile);
    }
    return rows;
}

void CardTileListModel::showRows(QList<CardTilePtr> rows) {
    const int before = count();
    // Both lists come in list order; anything else, or a large change, is a reset.
    if (!inListOrder(m_rows) || !inListOrder(rows) ||
        countSteps(m_rows, rows, stepLimit) > stepLimit) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    } else {
        qsizetype i = 0;
        qsizetype j = 0;
        while (i < m_rows.size() || j < rows.size()) {
            const int row = static_cast<int>(i);
            if (j == rows.size() || (i < m_rows.size() && listedBefore(m_rows.at(i), rows.at(j)))) {
                beginRemoveRows({}, row, row);
                m_rows.removeAt(i);
                endRemoveRows();
            } else if (i == m_rows.size() || listedBefore(rows.at(j), m_rows.at(i))) {
                beginInsertRows({}, row, row);
                m_rows.insert(i, rows.at(j));
                endInsertRows();
                ++i;
                ++j;
            } else {
                const bool changed = !looksAlike(*m_rows.at(i), *rows.at(j));
                m_rows[i] = rows.at(j);
                if (changed)
                    emit dataChanged(index(row), index(row));
                ++i;
                ++j;
            }
        }
    }
    if (count() != before)
        emit countChanged();
}

} // namespace corvane
