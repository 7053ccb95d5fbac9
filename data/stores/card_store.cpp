/*
 * Stores card revisions as rows and answers queries by card, vault or key. Each database method
 * wraps its SQL in a lambda that owns its arguments and passes it to the database's `read` or
 * `write`; writes name the table "cards", the name `CardWatch` looks for in change signals. Vault
 * listings are sorted in memory by one comparator, while the listing of a single card is sorted in
 * SQL. Both must keep the same order, because the latest revision is taken as the first row of a
 * card in either.
 */
#include "data/stores/card_store.h"

#include "common/errors.h"
#include "data/stores/card_watch.h"
#include "data/tables/columns.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace corvane {

namespace {

// `readCards` takes these columns by position, 0 to 6, so the list and the reader must change
// together.
constexpr const char* selectColumns = "SELECT card_id, vault_id, revision, created_at, device_id, "
                                      "device_name, encrypted_data FROM cards ";
// The seven placeholders are filled by `bindCard` in this order. The text ends without a semicolon
// so that `ifAbsent` can be appended.
constexpr const char* insertColumns = "INSERT INTO cards (card_id, vault_id, revision, "
                                      "created_at, device_id, device_name, encrypted_data) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?)";
// Only a row with the same primary key is skipped; every other constraint still fails.
constexpr const char* ifAbsent = " ON CONFLICT (card_id, revision, device_id) DO NOTHING";

// `columns::seconds` converts through `toMSecsSinceEpoch`, whose result is undefined for an
// invalid time, so such a card is refused before it reaches the database.
void requireComplete(const Card& card) {
    if (!card.createdAt.isValid())
        throw ArgumentError("createdAt", "must be a valid time");
}

// Sets all seven parameters, so a statement reused for many cards keeps nothing from the previous
// one.
void bindCard(SQLite::Statement& insert, const Card& card) {
    columns::bind(insert, 1, card.cardId);
    columns::bind(insert, 2, card.vaultId);
    columns::bind(insert, 3, card.revision);
    columns::bind(insert, 4, columns::seconds(card.createdAt));
    columns::bind(insert, 5, card.deviceId);
    columns::bind(insert, 6, card.deviceName);
    columns::bind(insert, 7, card.encryptedData);
}

// Runs the statement to its end; a caller that wants to use it again must reset it first.
QList<Card> readCards(SQLite::Statement& query) {
    QList<Card> cards;
    while (query.executeStep()) {
        cards.append(Card{columns::text(query.getColumn(0)), columns::text(query.getColumn(1)),
                          query.getColumn(2).getInt64(), columns::time(query.getColumn(3)),
                          columns::text(query.getColumn(4)), columns::text(query.getColumn(5)),
                          columns::bytes(query.getColumn(6))});
    }
    return cards;
}

// Card id ascending, then highest revision first; device id settles equal revisions.
template <typename Row> bool listedBefore(const Row& a, const Row& b) {
    // Revisions compare the other way round to put the highest first: (a, 2, x), (b, 1, x), (a, 3,
    // z), (a, 3, y) sort to a3y, a3z, a2x, b1x. Rows with equal keys give false both ways, as
    // `std::sort` requires.
    if (const int byCard = a.cardId.compare(b.cardId); byCard != 0)
        return byCard < 0;
    if (a.revision != b.revision)
        return a.revision > b.revision;
    return a.deviceId < b.deviceId;
}

// Sorted here rather than by SQL: without an index on the vault, SQLite would sort the sealed
// blobs along with the keys, which costs several times the scan itself.
QList<Card> vaultRevisions(SQLite::Database& database, const QString& vaultId) {
    SQLite::Statement query(database, std::string(selectColumns) + "WHERE vault_id = ?");
    columns::bind(query, 1, vaultId);
    QList<Card> cards = readCards(query);
    std::sort(cards.begin(), cards.end(), listedBefore<Card>);
    return cards;
}

// The first row of every card in `vaultRevisions` order, reading only those rows' blobs: the
// keys of the vault first, then the chosen rows by rowid, in one read transaction.
QList<Card> latestVaultRevisions(SQLite::Database& database, const QString& vaultId) {
    // Holds what `listedBefore` compares, plus the rowid that leads back to the full row.
    struct Key {
        std::int64_t rowid;
        QString cardId;
        std::int64_t revision;
        QString deviceId;
    };
    // Both queries must see the same state: without the transaction, a write between them could
    // remove a chosen row or give its rowid to another. An exception before `commit` rolls back in
    // the destructor.
    SQLite::Transaction snapshot(database);
    SQLite::Statement keysQuery(
        database, "SELECT rowid, card_id, revision, device_id FROM cards WHERE vault_id = ?");
    columns::bind(keysQuery, 1, vaultId);
    std::vector<Key> keys;
    while (keysQuery.executeStep()) {
        keys.push_back({keysQuery.getColumn(0).getInt64(), columns::text(keysQuery.getColumn(1)),
                        keysQuery.getColumn(2).getInt64(), columns::text(keysQuery.getColumn(3))});
    }
    std::sort(keys.begin(), keys.end(), listedBefore<Key>);

    SQLite::Statement rowQuery(database, std::string(selectColumns) + "WHERE rowid = ?");
    QList<Card> cards;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Sorting has put each card's rows side by side with the latest first, so a row that
        // follows one of the same card is older or loses the tie. For a3, a2, b1 only a3 and b1
        // are fetched.
        if (i > 0 && keys[i].cardId == keys[i - 1].cardId)
            continue;
        rowQuery.bind(1, keys[i].rowid);
        cards.append(readCards(rowQuery));
        // SQLite refuses new parameters on a statement that has been stepped but not reset.
        rowQuery.reset();
    }
    snapshot.commit();
    return cards;
}

} // namespace

CardStore::CardStore(std::shared_ptr<AppDatabase> database)
    : m_database(std::move(database)) {}

QCoro::Task<> CardStore::saveRevision(Card card) {
    // Checked before the card is moved into the lambda, so a bad card never reaches the database
    // queue.
    requireComplete(card);
    auto work = [card = std::move(card)](SQLite::Database& database) {
        SQLite::Statement insert(database, insertColumns);
        bindCard(insert, card);
        insert.exec();
    };
    co_await m_database->write(QStringLiteral("cards"), std::move(work));
}

QCoro::Task<bool> CardStore::saveRevisionIfAbsent(Card card) {
    requireComplete(card);
    auto work = [card = std::move(card)](SQLite::Database& database) {
        SQLite::Statement insert(database, std::string(insertColumns) + ifAbsent);
        bindCard(insert, card);
        // `exec` returns the number of changed rows: 1 for an insert, 0 when the conflict clause
        // skipped it.
        return insert.exec() > 0;
    };
    co_return co_await m_database->write(QStringLiteral("cards"), std::move(work));
}

QCoro::Task<int> CardStore::saveRevisionsIfAbsent(QList<Card> cards) {
    // The whole batch is checked first, so one invalid card refuses all of them before a
    // transaction starts.
    for (const auto& card : cards)
        requireComplete(card);
    auto work = [cards = std::move(cards)](SQLite::Database& database) {
        // IMMEDIATE takes the write lock at the start instead of at the first insert. If any
        // insert throws, the transaction is rolled back and no card of the batch stays.
        SQLite::Transaction transaction(database, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement insert(database, std::string(insertColumns) + ifAbsent);
        int inserted = 0;
        for (const auto& card : cards) {
            bindCard(insert, card);
            // Skipped rows add 0, and that includes repeats within the batch: three cards of which
            // two share a key give 2.
            inserted += insert.exec();
            insert.reset();
        }
        transaction.commit();
        return inserted;
    };
    co_return co_await m_database->write(QStringLiteral("cards"), std::move(work));
}

QCoro::Task<bool> CardStore::revisionExists(QString cardId, QString deviceId,
                                            std::int64_t revision) {
    // Not limited to a vault: the primary key has no vault id, so a row in any vault counts.
    auto work = [cardId, deviceId, revision](SQLite::Database& database) {
        SQLite::Statement query(database, "SELECT 1 FROM cards WHERE card_id = ? AND "
                                          "revision = ? AND device_id = ? LIMIT 1");
        columns::bind(query, 1, cardId);
        // The SQL puts revision before device id, unlike this method's parameters; the indexes
        // follow the SQL.
        columns::bind(query, 2, revision);
        columns::bind(query, 3, deviceId);
        return query.executeStep();
    };
    co_return co_await m_database->read(std::move(work));
}

// The ORDER BY mirrors `listedBefore` for the rows of one card. `getLatestRevision` depends on it,
// since it takes the first row.
QCoro::Task<QList<Card>> CardStore::getRevisions(QString cardId, QString vaultId) {
    auto work = [cardId, vaultId](SQLite::Database& database) {
        SQLite::Statement query(database, std::string(selectColumns) +
                                              "WHERE card_id = ? AND vault_id = ? "
                                              "ORDER BY revision DESC, device_id ASC");
        columns::bind(query, 1, cardId);
        columns::bind(query, 2, vaultId);
        return readCards(query);
    };
    co_return co_await m_database->read(std::move(work));
}

QCoro::Task<std::optional<Card>> CardStore::getLatestRevision(QString cardId, QString vaultId) {
    const QList<Card> revisions = co_await getRevisions(std::move(cardId), std::move(vaultId));
    if (revisions.isEmpty())
        co_return std::nullopt;
    // When devices "a" and "b" both wrote revision 4 as the highest, this is the row of "a".
    co_return revisions.constFirst();
}

QCoro::Task<std::int64_t> CardStore::getNextRevision(QString cardId, QString vaultId) {
    // The highest revision alone: the same answer as the latest row's, without reading blobs.
    auto work = [cardId, vaultId](SQLite::Database& database) {
        SQLite::Statement query(database, "SELECT COALESCE(MAX(revision), 0) FROM cards "
                                          "WHERE card_id = ? AND vault_id = ?");
        columns::bind(query, 1, cardId);
        columns::bind(query, 2, vaultId);
        // An aggregate without GROUP BY always yields one row, so the result needs no check. With
        // no matching card MAX is NULL, COALESCE makes it 0 and the method returns 1; stored
        // revisions 1, 2 and 5 give 6.
        query.executeStep();
        const std::int64_t highest = query.getColumn(0).getInt64();
        // Tested before the addition, because signed overflow is undefined behaviour.
        if (highest >= CardStore::highestRevision)
            throw StateError(
                QStringLiteral("Card %1 has no revision number left").arg(cardId).toStdString());
        return highest + 1;
    };
    co_return co_await m_database->read(std::move(work));
}

QCoro::Task<QList<Card>> CardStore::getVaultRevisions(QString vaultId) {
    auto work = [vaultId](SQLite::Database& database) { return vaultRevisions(database, vaultId); };
    co_return co_await m_database->read(std::move(work));
}

QCoro::Task<QList<CardKey>> CardStore::getVaultRevisionKeys(QString vaultId) {
    auto work = [vaultId](SQLite::Database& database) {
        SQLite::Statement query(
            database, "SELECT card_id, revision, device_id FROM cards WHERE vault_id = ?");
        columns::bind(query, 1, vaultId);
        QList<CardKey> keys;
        while (query.executeStep())
            keys.append({columns::text(query.getColumn(0)), query.getColumn(1).getInt64(),
                         columns::text(query.getColumn(2))});
        // Uses the same comparator as `vaultRevisions`, which keeps the keys in step with the full
        // listing.
        std::sort(keys.begin(), keys.end(), listedBefore<CardKey>);
        return keys;
    };
    co_return co_await m_database->read(std::move(work));
}

QCoro::Task<QList<Card>> CardStore::getVaultRevisionsByKeys(QString vaultId, QList<CardKey> keys) {
    auto work = [vaultId, keys = std::move(keys)](SQLite::Database& database) {
        // One transaction around all the lookups, so every row comes from the same state of the
        // table.
        SQLite::Transaction snapshot(database);
        SQLite::Statement query(database,
                                std::string(selectColumns) +
                                    "WHERE card_id = ? AND revision = ? AND device_id = ? "
                                    "AND vault_id = ?");
        QList<Card> cards;
        for (const CardKey& key : keys) {
            columns::bind(query, 1, key.cardId);
            columns::bind(query, 2, key.revision);
            columns::bind(query, 3, key.deviceId);
            columns::bind(query, 4, vaultId);
            // A key without a match appends an empty list, and a key given twice returns its row
            // twice. The vault condition makes a key that belongs to another vault count as
            // missing.
            cards.append(readCards(query));
            query.reset();
        }
        snapshot.commit();
        return cards;
    };
    co_return co_await m_database->read(std::move(work));
}

QCoro::Task<QList<Card>> CardStore::getVaultLatestRevisions(QString vaultId) {
    auto work = [vaultId](SQLite::Database& database) {
        return latestVaultRevisions(database, vaultId);
    };
    co_return co_await m_database->read(std::move(work));
}

// The caller owns the watch. It shares the database rather than pointing to this store, so it may
// outlive the store.
std::unique_ptr<CardWatch> CardStore::watchCards(QString vaultId) const {
    return std::make_unique<CardWatch>(m_database, std::move(vaultId), CardWatch::Rows::All);
}

std::unique_ptr<CardWatch> CardStore::watchLatestCards(QString vaultId) const {
    return std::make_unique<CardWatch>(m_database, std::move(vaultId), CardWatch::Rows::Latest);
}

// Deletes the cards of every vault, not just one.
QCoro::Task<> CardStore::clearAll() {
    auto work = [](SQLite::Database& database) { database.exec("DELETE FROM cards"); };
    co_await m_database->write(QStringLiteral("cards"), std::move(work));
}

} // namespace corvane
