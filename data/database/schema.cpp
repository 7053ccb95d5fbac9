/*
 * Brings a database file to the current schema in one transaction: it builds the tables in a new
 * file, or rebuilds an old cards table with a wider key. The version number kept in the file
 * decides whether there is anything to do, and is raised together with the tables, so a failure
 * leaves the schema as it was.
 */
#include "data/database/schema.h"

#include "data/database/app_database.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <string>

namespace corvane::schema {

namespace {

// `table` holds the seven card columns, primary key (card_id, revision, device_id).
std::string createCardsSql(const char* table, bool ifNotExists) {
    return std::string("CREATE TABLE ") + (ifNotExists ? "IF NOT EXISTS " : "") + table +
           " (card_id TEXT NOT NULL, vault_id TEXT NOT NULL, revision INTEGER NOT NULL, "
           "created_at INTEGER NOT NULL, device_id TEXT NOT NULL, device_name TEXT NOT NULL, "
           "encrypted_data BLOB NOT NULL, PRIMARY KEY (card_id, revision, device_id))";
}

constexpr const char* createAttachmentsSql =
    "CREATE TABLE IF NOT EXISTS attachments (attachment_id TEXT NOT NULL, "
    "vault_id TEXT NOT NULL, name TEXT NOT NULL, mime_type TEXT NOT NULL, "
    "size INTEGER NOT NULL, PRIMARY KEY (attachment_id))";

// Version 1 keyed cards by (card_id, revision) alone, so two devices could not both store a
// revision of the same number.
void upgradeFromVersion1(SQLite::Database& database) {
    // SQLite cannot alter a primary key in place, so the rows move to a new table that then takes
    // the old name.
    database.exec(createCardsSql("cards_new", false));
    // Rows unique by card and revision stay unique under the wider key, so none collide.
    database.exec("INSERT INTO cards_new (card_id, vault_id, revision, created_at, device_id, "
                  "device_name, encrypted_data) SELECT card_id, vault_id, revision, created_at, "
                  "device_id, device_name, encrypted_data FROM cards");
    database.exec("DROP TABLE cards");
    database.exec("ALTER TABLE cards_new RENAME TO cards");
}

} // namespace

int userVersion(SQLite::Database& database) {
    return database.execAndGet("PRAGMA user_version").getInt();
}

void createOrUpgrade(SQLite::Database& database) {
    // Takes the write lock before the version is read, so a second process that waits for it then
    // finds the work done.
    SQLite::Transaction transaction(database, SQLite::TransactionBehavior::IMMEDIATE);
    const int version = userVersion(database);
    // Leaving without a commit rolls back a transaction that has changed nothing.
    if (version >= AppDatabase::schemaVersion)
        return;
    if (database.tableExists("cards"))
        upgradeFromVersion1(database);
    else
        database.exec(createCardsSql("cards", true));
    database.exec(createAttachmentsSql);
    database.exec("PRAGMA user_version = " + std::to_string(AppDatabase::schemaVersion));
    transaction.commit();
}

} // namespace corvane::schema
