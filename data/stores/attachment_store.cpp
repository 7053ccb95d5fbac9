/*
 * Runs the SQL for the `attachments` table. Each method packs its arguments and statement into a
 * lambda, passes it to the database's `read` or `write`, and awaits the outcome; writes also pass
 * the table's name. All row queries share one column list and one reader, so those two must change
 * together.
 */
#include "data/stores/attachment_store.h"

#include "data/tables/columns.h"

#include <SQLiteCpp/Statement.h>

namespace corvane {

namespace {

// `readAttachments` takes these columns by position, 0 to 4. The trailing space lets callers
// append a WHERE clause directly.
constexpr const char* selectColumns =
    "SELECT attachment_id, vault_id, name, mime_type, size FROM attachments ";

// Steps the query to its end, so parameters must be bound beforehand; no match gives an empty
// list.
QList<Attachment> readAttachments(SQLite::Statement& query) {
    QList<Attachment> attachments;
    while (query.executeStep()) {
        attachments.append(
            Attachment{columns::text(query.getColumn(0)), columns::text(query.getColumn(1)),
                       columns::text(query.getColumn(2)), columns::text(query.getColumn(3)),
                       query.getColumn(4).getInt64()});
    }
    return attachments;
}

} // namespace

AttachmentStore::AttachmentStore(std::shared_ptr<AppDatabase> database)
    : m_database(std::move(database)) {}

QCoro::Task<> AttachmentStore::saveAttachment(Attachment attachment) {
    auto work = [attachment = std::move(attachment)](SQLite::Database& database) {
        SQLite::Statement insert(database, "INSERT INTO attachments (attachment_id, vault_id, "
                                           "name, mime_type, size) VALUES (?, ?, ?, ?, ?)");
        // Parameters count from 1, while result columns count from 0.
        columns::bind(insert, 1, attachment.attachmentId);
        columns::bind(insert, 2, attachment.vaultId);
        columns::bind(insert, 3, attachment.name);
        columns::bind(insert, 4, attachment.mimeType);
        columns::bind(insert, 5, attachment.size);
        insert.exec();
    };
    co_await m_database->write(QStringLiteral("attachments"), std::move(work));
}

QCoro::Task<std::optional<Attachment>> AttachmentStore::getAttachment(QString attachmentId) {
    auto work = [attachmentId](SQLite::Database& database) -> std::optional<Attachment> {
        SQLite::Statement query(database, std::string(selectColumns) + "WHERE attachment_id = ?");
        columns::bind(query, 1, attachmentId);
        auto rows = readAttachments(query);
        if (rows.isEmpty())
            return std::nullopt;
        return rows.constFirst();
    };
    co_return co_await m_database->read(std::move(work));
}

// With "AB" and "ab" stored, asking for "ab" matches both. The ORDER BY comparison yields 1 for
// "ab" and 0 for "AB", so descending order puts the exact id first and LIMIT keeps it. With only
// "AB" stored, that row is returned.
QCoro::Task<std::optional<Attachment>>
AttachmentStore::getAttachmentSharingFile(QString attachmentId) {
    auto work = [attachmentId](SQLite::Database& database) -> std::optional<Attachment> {
        // NOCASE folds ASCII only, which is all a stored file's id may hold.
        SQLite::Statement query(database, std::string(selectColumns) +
                                              "WHERE attachment_id = ?1 COLLATE NOCASE "
                                              "ORDER BY attachment_id = ?1 DESC LIMIT 1");
        // `?1` stands in both clauses, so one bind fills both.
        columns::bind(query, 1, attachmentId);
        auto rows = readAttachments(query);
        if (rows.isEmpty())
            return std::nullopt;
        return rows.constFirst();
    };
    co_return co_await m_database->read(std::move(work));
}

// There is no ORDER BY, so callers must not rely on the order of the rows.
QCoro::Task<QList<Attachment>> AttachmentStore::getVaultAttachments(QString vaultId) {
    auto work = [vaultId](SQLite::Database& database) {
        SQLite::Statement query(database, std::string(selectColumns) + "WHERE vault_id = ?");
        columns::bind(query, 1, vaultId);
        return readAttachments(query);
    };
    co_return co_await m_database->read(std::move(work));
}

// Removes the rows of every vault but no files; those go through `AttachmentStorage::clearAll`.
QCoro::Task<> AttachmentStore::clearAll() {
    auto work = [](SQLite::Database& database) { database.exec("DELETE FROM attachments"); };
    co_await m_database->write(QStringLiteral("attachments"), std::move(work));
}

} // namespace corvane
