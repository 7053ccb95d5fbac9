#pragma once

#include "corvane_crypto/src/card/corvane_card.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace corvane {

// What one tile of the card grid shows, prepared once per delivery so that drawing never
// touches a card's whole text.
struct CardTile {
    CorvaneCard card;
    // The card's title, or "Untitled".
    QString title;
    // The start of the trimmed text (see `cardTilePreview`), or "No content".
    QString preview;
    // The title, a line break and the text in lower case, one byte a character, when all of
    // them are Latin-1: searched byte-wise, which is several times faster than Qt's
    // case-insensitive comparison. Empty otherwise (Qt's comparison then).
    QByteArray latin1Lower;
    // The card's newest revision time in milliseconds since the epoch, the list's order
    // (read once: QDateTime compares slowly).
    qint64 newestAt = 0;
};
using CardTilePtr = std::shared_ptr<const CardTile>;

// The preview rule: the text without surrounding white space, cut after its third line and
// after a few hundred characters (the tile shows two lines; a third makes it elide), or
// "No content" when nothing is left.
QString cardTilePreview(const QString& text);
// The tiles of one delivery, newest first. Touches every text once: run it off the UI thread.
QList<CardTilePtr> makeCardTiles(const QList<CorvaneCard>& cards);
// The list's order: the newest revision's time, latest first, then the card id (a card
// changed on two devices at one instant still has one place).
bool cardTileListedBefore(const CardTile& a, const CardTile& b);
// Whether `tile` holds `needle` in its title or text, ignoring case.
bool cardTileMatches(const CardTile& tile, const QString& needle);

// The tiles of the card grid: the delivered cards that match the search text, newest first. A new
// delivery or search text changes only the rows that differ, so the grid keeps its place while
// cards arrive.
class CardTileListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the card list")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { CardIdRole = Qt::UserRole + 1, TitleRole, PreviewRole, AttachmentCountRole };

    explicit CardTileListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rows shown.
    int count() const { return static_cast<int>(m_rows.size()); }
    // Every delivered card, matching or not.
    int totalCount() const { return static_cast<int>(m_tiles.size()); }
    const CardTile* tileAt(int row) const;

    // A new delivery; the search text stays.
    void setTiles(QList<CardTilePtr> tiles);
    // Shows the cards whose title or text contains `text`, ignoring case; all for blank text.
    void setFilter(const QString& text);
    const QString& filter() const { return m_filter; }

signals:
    void countChanged();

private:
    QList<CardTilePtr> matching(const QList<CardTilePtr>& candidates) const;
    void showRows(QList<CardTilePtr> rows);

    QList<CardTilePtr> m_tiles;
    QList<CardTilePtr> m_rows;
    QString m_filter;
    // `m_filter` trimmed.
    QString m_needle;
};

} // namespace corvane
