/*
 * Checks the SQLite file behind AppDatabase: its schema, its durability settings, the upgrade from
 * version 1, the handling of a file that is no database, and the table announcements. Rows go in
 * and out through CardStore, while schema checks open the same file again with plain SQLiteCpp to
 * see what is really stored. The tests share one path in a temporary folder, so init has to clear
 * it before each of them.
 */
#include "data/database/app_database.h"
#include "data/stores/card_store.h"
#include "tests/support/run_task.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// "name type notnull default pk" for every column, in order.
QStringList describeTable(SQLite::Database& db, const char* table) {
    QStringList columns;
    SQLite::Statement info(db, std::string("PRAGMA table_info(") + table + ")");
    while (info.executeStep()) {
        // Column 0, the running number, is left out. A missing default is shown as "-", so a
        // required text column outside the key reads "name TEXT 1 - 0".
        columns << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(info.getColumn(1).getText(), info.getColumn(2).getText())
                       .arg(info.getColumn(3).getInt())
                       .arg(info.getColumn(4).isNull() ? "-" : info.getColumn(4).getText())
                       .arg(info.getColumn(5).getInt());
    }
    return columns;
}

// Only the three columns of the primary key vary; everything else is fixed. The time is a whole
// second because storage drops fractions.
Card card(const QString& cardId, qint64 revision, const QString& deviceId) {
    return Card{cardId,
                QStringLiteral("vault"),
                revision,
                QDateTime::fromSecsSinceEpoch(1000, Qt::UTC),
                deviceId,
                QStringLiteral("Laptop"),
                QByteArray("sealed")};
}

} // namespace

class TestAppDatabase : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath("corvane.sqlite"); }

private slots:
    // In WAL mode SQLite keeps "-wal" and "-shm" files beside the database. Left over from an
    // earlier test, they would be paired with a new file they do not belong to. Removing a file
    // that is not there simply returns false.
    void init() {
        QFile::remove(path());
        QFile::remove(path() + "-wal");
        QFile::remove(path() + "-shm");
    }

    void newDatabaseHasTheSchema() {
        auto database = std::make_shared<AppDatabase>(path());
        CardStore cards(database);
        // Besides checking that a card without rows starts at 1, this waits for a query to
        // succeed, so the schema exists before the file is inspected below.
        QCOMPARE(runTask(cards.getNextRevision("c", "v")), 1);
        database.reset();
        SQLite::Database db(path().toStdString());
        QCOMPARE(db.execAndGet("PRAGMA user_version").getInt(), 2);
        // The last figure is the column's position in the primary key, or 0 outside it. The key is
        // thus card_id, revision, device_id, which lets two devices store the same revision of a
        // card.
        QCOMPARE(describeTable(db, "cards"),
                 QStringList({"card_id TEXT 1 - 1", "vault_id TEXT 1 - 0", "revision INTEGER 1 - 2",
                              "created_at INTEGER 1 - 0", "device_id TEXT 1 - 3",
                              "device_name TEXT 1 - 0", "encrypted_data BLOB 1 - 0"}));
        QCOMPARE(describeTable(db, "attachments"),
                 QStringList({"attachment_id TEXT 1 - 1", "vault_id TEXT 1 - 0", "name TEXT 1 - 0",
                              "mime_type TEXT 1 - 0", "size INTEGER 1 - 0"}));
        // Nothing else: no extra tables, indexes (beyond the primary keys') or triggers.
        SQLite::Statement objects(db, "SELECT type, name FROM sqlite_master ORDER BY name");
        QStringList names;
        while (objects.executeStep())
            names << QString(objects.getColumn(0).getText()) + ' ' + objects.getColumn(1).getText();
        // Sorted by name and not by type, which is why both tables come before the "sqlite_"
        // indexes.
        QCOMPARE(names, QStringList({"table attachments", "table cards",
                                     "index sqlite_autoindex_attachments_1",
                                     "index sqlite_autoindex_cards_1"}));
    }

    // Every commit reaches the disk before the save is reported.
    void commitsAreSyncedToDisk() {
        AppDatabase database(path());
        // Asked on the connection AppDatabase itself uses: synchronous belongs to a connection and
        // is not saved in the file, so a second connection would report its own setting.
        const auto settings = runTask(database.read([](SQLite::Database& db) {
            return std::pair(db.execAndGet("PRAGMA journal_mode").getString(),
                             db.execAndGet("PRAGMA synchronous").getInt());
        }));
        QCOMPARE(settings.first, "wal");
        QCOMPARE(settings.second, 2); // FULL
    }

    void versionOneIsUpgraded() {
        {
            // Builds an old file by hand. The enclosing block closes this connection before
            // AppDatabase opens the same path.
            SQLite::Database v1(path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            // The old key is card_id and revision only, so a second device could not add its own
            // revision 1 of card "a".
            v1.exec("CREATE TABLE cards (card_id TEXT NOT NULL, vault_id TEXT NOT NULL, "
                    "revision INTEGER NOT NULL, created_at INTEGER NOT NULL, device_id TEXT NOT "
                    "NULL, device_name TEXT NOT NULL, encrypted_data BLOB NOT NULL, PRIMARY KEY "
                    "(card_id, revision))");
            v1.exec("CREATE TABLE attachments (attachment_id TEXT NOT NULL PRIMARY KEY, vault_id "
                    "TEXT NOT NULL, name TEXT NOT NULL, mime_type TEXT NOT NULL, size INTEGER NOT "
                    "NULL)");
            v1.exec("INSERT INTO cards VALUES ('a', 'vault', 1, 1000, 'd1', 'Laptop', x'01'), "
                    "('a', 'vault', 2, 1001, 'd1', 'Laptop', x'02'), "
                    "('b', 'vault', 1, 1002, 'd2', 'Phone', x'03')");
            v1.exec("INSERT INTO attachments VALUES ('x', 'vault', 'a.png', 'image/png', 5)");
            // A new SQLite file reports version 0, so the old version has to be set explicitly for
            // the file to count as version 1.
            v1.exec("PRAGMA user_version = 1");
        }
        auto database = std::make_shared<AppDatabase>(path());
        CardStore cards(database);
        const auto a = runTask(cards.getRevisions("a", "vault"));
        QCOMPARE(a.size(), 2);
        // Revisions come newest first: index 0 is revision 2 with the byte 02, and index 1 is
        // revision 1, whose 1000 is read as seconds in UTC.
        QCOMPARE(a[0].encryptedData, QByteArray("\x02"));
        QCOMPARE(a[1].createdAt, QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
        QCOMPARE(runTask(cards.getRevisions("b", "vault")).size(), 1);

        // The new key lets a second device store the same revision of a card.
        auto other = card("a", 1, "d2");
        // Device d1 already holds revision 1 of this card, so the old key would refuse this row.
        // Now it becomes the third.
        runTask(cards.saveRevision(other));
        QCOMPARE(runTask(cards.getRevisions("a", "vault")).size(), 3);
        database.reset();

        SQLite::Database db(path().toStdString());
        QCOMPARE(db.execAndGet("PRAGMA user_version").getInt(), 2);
        QCOMPARE(db.execAndGet("SELECT COUNT(*) FROM attachments").getInt(), 1);
        // SQLite cannot alter a primary key in place, so a new key means a rebuilt table; nothing
        // may stay behind under this name.
        QVERIFY(!db.tableExists("cards_new"));
    }

    void timesLoseTheirFraction() {
        auto database = std::make_shared<AppDatabase>(path());
        CardStore cards(database);
        auto row = card("a", 1, "d1");
        // With 999 milliseconds, rounding would give 1'700'000'001. The expected 1'700'000'000
        // shows that the fraction is cut off.
        row.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'999, Qt::UTC);
        runTask(cards.saveRevision(row));
        QCOMPARE(runTask(cards.getRevisions("a", "vault")).constFirst().createdAt,
                 QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
    }

    void aDatabaseThatDoesNotOpenFailsEveryQuery() {
        QFile garbage(path());
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
        garbage.close();
        // Constructed outside failureOf, so the constructor must not throw on the bad file; the
        // error has to surface in the queries.
        auto database = std::make_shared<AppDatabase>(path());
        CardStore cards(database);
        // The second attempt shows that the failure lasts: a later query must report the same
        // cause and not run on a half-opened database.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const QString failure = failureOf([&] { runTask(cards.getNextRevision("a", "v")); });
            QVERIFY2(failure.contains("not a database"), qPrintable(failure));
        }
        QCOMPARE(QFileInfo(path()).size(), 4096); // left as it was
    }

    void writesAnnounceTheirTable() {
        auto database = std::make_shared<AppDatabase>(path());
        QSignalSpy changed(database.get(), &AppDatabase::tableChanged);
        CardStore cards(database);
        runTask(cards.saveRevision(card("a", 1, "d1")));
        // Compared without waiting, so the signal must have arrived by the time the save is
        // finished.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("cards"));
        runTask(cards.getRevisions("a", "vault")); // reads announce nothing
        QCOMPARE(changed.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestAppDatabase)
#include "test_app_database.moc"
