#pragma once

#include "corvane_crypto/src/card/corvane_card.h"
#include "corvane_crypto/src/vault/corvane_vault.h"
#include "data/tables/card.h"

#include <QList>

namespace corvane {

// Opens a revision row with the vault and decodes its payload. AuthenticationError when the
// row does not open under the vault's key, its card id and its revision; FormatError when the
// payload does not decode.
CorvaneCard openCard(const CorvaneVault& vault, const Card& row);

// Every row, in order; the first that does not open fails the call. Large lists are opened on
// all cores.
QList<CorvaneCard> openCards(const CorvaneVault& vault, const QList<Card>& rows);

// The newest revision of every card: the first row met per card id in `rows` (ordered by card
// id, then highest revision first); later rows of a card are not opened.
QList<CorvaneCard> openNewestCards(const CorvaneVault& vault, const QList<Card>& rows);

} // namespace corvane
