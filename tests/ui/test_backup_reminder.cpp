/*
 * Checks backupReminderDue(), which decides from stored facts and a given time whether a backup
 * reminder is due. The rows of due_data() give each date as days before a fixed moment, daysAgo()
 * turns them into optional instants, and due() passes them on and compares the answer. Together
 * the rows pin the rule: the latest of backup, sync and last reminder counts, and the reminder is
 * due 30 days after it.
 */
#include "features/vaults/backup_reminder.h"

#include <QtTest>

using namespace corvane;

namespace {

const Instant now = parseIsoInstant(QStringLiteral("2026-06-30T12:00:00Z"));

// A time `days` before now; none for -1.
std::optional<Instant> daysAgo(int days) {
    // -1 becomes an empty optional, an event that has not happened; 0 would give now itself.
    if (days < 0)
        return std::nullopt;
    return now - std::chrono::days(days);
}

} // namespace

// When the vaults page reminds the user to back up.
class TestBackupReminder : public QObject {
    Q_OBJECT

private slots:
    void due_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("hasVaults");
        QTest::addColumn<int>("backup"); // days ago, -1: never
        QTest::addColumn<int>("sync");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("due");
        // The interval starts now.
        QTest::newRow("never backed up, synced or reminded")
            << true << true << -1 << -1 << -1 << false;
        QTest::newRow("never backed up, synced 31 days ago")
            << true << true << -1 << 31 << -1 << true;
        QTest::newRow("never backed up, first checked 30 days ago")
            << true << true << -1 << -1 << 30 << true;
        QTest::newRow("no vaults") << true << false << -1 << -1 << -1 << false;
        QTest::newRow("turned off") << false << true << -1 << -1 << -1 << false;
        QTest::newRow("backup 29 days ago") << true << true << 29 << -1 << -1 << false;
        // The limit itself counts: 29 days is too early, 30 is due.
        QTest::newRow("backup 30 days ago") << true << true << 30 << -1 << -1 << true;
        // The later date decides: a sync 29 days ago holds the reminder back although the backup
        // is 45 days old.
        QTest::newRow("synced 29 days ago") << true << true << 45 << 29 << -1 << false;
        QTest::newRow("synced 31 days ago") << true << true << 45 << 31 << -1 << true;
        QTest::newRow("reminded 10 days ago") << true << true << 45 << 40 << 10 << false;
        QTest::newRow("reminded 30 days ago") << true << true << 90 << -1 << 30 << true;
    }

    void due() {
        QFETCH(bool, enabled);
        QFETCH(bool, hasVaults);
        QFETCH(int, backup);
        QFETCH(int, sync);
        QFETCH(int, shown);
        QFETCH(bool, due);
        BackupReminderFacts facts;
        facts.enabled = enabled;
        facts.hasVaults = hasVaults;
        facts.lastBackup = daysAgo(backup);
        facts.lastSync = daysAgo(sync);
        facts.lastShown = daysAgo(shown);
        QCOMPARE(backupReminderDue(facts, now), due);
    }

    void aBackupAheadOfTheClockCountsAsRecent() {
        BackupReminderFacts facts;
        facts.hasVaults = true;
        // The age comes out as minus 3 days, which must not be taken for overdue.
        facts.lastBackup = now + std::chrono::days(3);
        QVERIFY(!backupReminderDue(facts, now));
    }
};

QTEST_GUILESS_MAIN(TestBackupReminder)
#include "test_backup_reminder.moc"
