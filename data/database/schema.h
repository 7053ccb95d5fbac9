#pragma once

namespace SQLite {
class Database;
}

namespace corvane::schema {

// Brings a freshly opened database to the current schema: creates the tables of a new file,
// upgrades an older one. Runs in one transaction, so a failed upgrade leaves the file as it was.
void createOrUpgrade(SQLite::Database& database);

// The user-version header field.
int userVersion(SQLite::Database& database);

} // namespace corvane::schema
