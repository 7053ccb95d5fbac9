#pragma once

#include "data/database/app_database.h"
#include "data/stores/card_watch.h"
#include "data/tables/card.h"

#include <QCoroTask>
#include <QList>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

namespace corvane {

// Writes and queries sealed card revisions. Rows of one card that share a revision number
// (written by different devices) are ordered by device id, so every listing is deterministic.
class CardStore {
public:
    // Revision numbers come from peers too: one that leaves no room for a next is refused on
    // receipt, and no sum is taken beyond it.
    static constexpr std::int64_t highestRevision = std::numeric_limits<std::int64_t>::max();

    explicit CardStore(std::shared_ptr<AppDatabase> database);

    // Inserts the row; a row with the same card id, revision and device id fails with the
    // database's constraint error.
    QCoro::Task<> saveRevision(Card card);
    // Inserts the row unless one with the same card id, revision and device id exists, in one
    // statement, so overlapping calls cannot collide. True when the row was inserted.
    QCoro::Task<bool> saveRevisionIfAbsent(Card card);
    // The same for many rows in one transaction; the number inserted.
    QCoro::Task<int> saveRevisionsIfAbsent(QList<Card> cards);
    QCoro::Task<bool> revisionExists(QString cardId, QString deviceId, std::int64_t revision);

    // Card queries are scoped to the card's vault: a row of the same card id in another vault
    // (a peer can send any) is another card.

    // Every row of the card, highest revision first.
    QCoro::Task<QList<Card>> getRevisions(QString cardId, QString vaultId);
    QCoro::Task<std::optional<Card>> getLatestRevision(QString cardId, QString vaultId);
    // The highest stored revision of the card from any device plus 1, or 1; StateError when
    // the highest is `highestRevision` (stored before such revisions were refused).
    QCoro::Task<std::int64_t> getNextRevision(QString cardId, QString vaultId);
    // Every row of the vault by card id, then highest revision first.
    QCoro::Task<QList<Card>> getVaultRevisions(QString vaultId);
    // The keys of every row of the vault, in `getVaultRevisions` order; no blob is read.
    QCoro::Task<QList<CardKey>> getVaultRevisionKeys(QString vaultId);
    // The rows of the vault with those keys, in the order given; keys without a row in the
    // vault are left out.
    QCoro::Task<QList<Card>> getVaultRevisionsByKeys(QString vaultId, QList<CardKey> keys);
    // The first row of every card in `getVaultRevisions` order: its highest revision.
    QCoro::Task<QList<Card>> getVaultLatestRevisions(QString vaultId);
    // `getVaultRevisions` now and after every change of the table.
    std::unique_ptr<CardWatch> watchCards(QString vaultId) const;
    // `getVaultLatestRevisions` now and after every change of the table.
    std::unique_ptr<CardWatch> watchLatestCards(QString vaultId) const;

    QCoro::Task<> clearAll();

private:
    std::shared_ptr<AppDatabase> m_database;
};

} // namespace corvane
