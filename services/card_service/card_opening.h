#pragma once

#include "corvane_crypto/src/card/corvane_card.h"
#include "corvane_crypto/src/vault/corvane_vault.h"
#include "data/stores/card_store.h"
#include "data/tables/card.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

namespace corvane {

// Opens a revision row with the vault and decodes its payload. AuthenticationError when the
// row does not open under the vault's key, its card id and its revision; FormatError when the
// payload does not decode.
CorvaneCard openCard(const CorvaneVault& vault, const Card& row);

// A stored row that does not open (data received before it was checked, a damaged file) never
// hides the others: below, such a row is left out, with one console line per row and process.

// Every row that opens, in order; when there are rows and none opens, the first failure.
// Large lists are opened on all cores.
QList<CorvaneCard> openCards(const CorvaneVault& vault, const QList<Card>& rows);

struct NewestCards {
    QList<CorvaneCard> cards;
    // The cards whose newest row did not open.
    QStringList unopened;
};
// The newest revision of every card: the first row met per card id in `rows` (ordered by card
// id, then highest revision first); later rows of a card are not opened.
NewestCards openNewestCards(const CorvaneVault& vault, const QList<Card>& rows);

// `openNewestCards` of the vault's newest rows, where a card whose newest row does not open
// shows its newest row that does (read from `cards`); a card of which no row opens is left out.
// Ordered by card id.
QCoro::Task<QList<CorvaneCard>> openNewestCardsOrOlder(CardStore cards, CorvaneVault vault,
                                                       QList<Card> newestRows);

} // namespace corvane
