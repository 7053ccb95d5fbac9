/*
 * Checks how DeviceSettings keeps its values as one JSON object in a single secret store entry:
 * defaults when nothing is stored, an error when the stored text has the wrong shape, and setters
 * that work in either case. The data rows give the stored text, what reading it yields and the
 * exact text after the setters, so the order of the members is checked too. Each run starts with a
 * fresh MemorySecretStore.
 */
#include "app/settings/device_settings.h"
#include "common/errors.h"
#include "platform/secret_store/memory_secret_store.h"
#include "tests/support/run_task.h"

#include <QtTest>

using namespace corvane;
using test::runTask;

class TestDeviceSettings : public QObject {
    Q_OBJECT

private slots:
    // On until set: a device refuses peers without proof unless its owner chose otherwise.
    void verifiedOnlyIsOnUntilSet() {
        auto secrets = std::make_shared<MemorySecretStore>();
        DeviceSettings settings(secrets);
        // The name is pinned because settings already stored under it would no longer be found
        // under another, and the device would return to its defaults.
        QCOMPARE(DeviceSettings::key(), QStringLiteral("corvane.settings"));
        QVERIFY(runTask(settings.verifiedOnly()));
        // Reading a default does not write it.
        QVERIFY(secrets->entries().isEmpty());

        runTask(settings.setVerifiedOnly(false));
        QCOMPARE(secrets->entries().value("corvane.settings"),
                 QStringLiteral("{\"verifiedOnly\":false}"));
        // Read again by another holder, as after a restart.
        QVERIFY(!runTask(DeviceSettings(secrets).verifiedOnly()));
        runTask(settings.setVerifiedOnly(true));
        QVERIFY(runTask(settings.verifiedOnly()));
    }

    void storedSettings_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("reads");       // -1: fails, so that the caller fails closed
        QTest::addColumn<QString>("written"); // after setVerifiedOnly(true)
        // The changed member keeps its place between the two unknown ones, and their values come
        // through unchanged.
        QTest::newRow("unknown keys kept")
            << "{\"theme\":\"dark\",\"verifiedOnly\":false,\"n\":[1]}" << 0
            << "{\"theme\":\"dark\",\"verifiedOnly\":true,\"n\":[1]}";
        QTest::newRow("empty object") << "{}" << 1 << "{\"verifiedOnly\":true}";
        QTest::newRow("on") << "{\"verifiedOnly\":true}" << 1 << "{\"verifiedOnly\":true}";
        // Text that does not parse, or is no object as in the next row, has no members to keep, so
        // the setter starts from an empty object.
        QTest::newRow("not JSON") << "{\"verifiedOnly\":" << -1 << "{\"verifiedOnly\":true}";
        QTest::newRow("array") << "[true]" << -1 << "{\"verifiedOnly\":true}";
        // Here the object itself is good and one member has the wrong type: reading fails, but the
        // setter replaces just that member and keeps the theme.
        QTest::newRow("not a boolean") << "{\"verifiedOnly\":\"yes\",\"theme\":\"dark\"}" << -1
                                       << "{\"verifiedOnly\":true,\"theme\":\"dark\"}";
    }
    void storedSettings() {
        QFETCH(QString, stored);
        QFETCH(int, reads);
        QFETCH(QString, written);
        auto secrets = std::make_shared<MemorySecretStore>();
        runTask(secrets->write(DeviceSettings::key(), stored));
        DeviceSettings settings(secrets);
        // The read has to be checked before the setter runs, since the setter repairs the entry.
        // Otherwise 0 stands for false and 1 for true.
        if (reads < 0)
            CORVANE_VERIFY_THROWS(runTask(settings.verifiedOnly()), FormatError,
                                  "Invalid settings data");
        else
            QCOMPARE(runTask(settings.verifiedOnly()), reads == 1);
        runTask(settings.setVerifiedOnly(true));
        QCOMPARE(secrets->entries().value(DeviceSettings::key()), written);
        QVERIFY(runTask(settings.verifiedOnly()));
    }

    // The backup reminder's members: defaults when absent, written beside the others.
    void backupSettings_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("written"); // after all three setters
        QTest::newRow("nothing stored")
            << "" << true
            << "{\"lastBackup\":\"2026-01-02T03:04:05.000Z\",\"backupReminder\":false,"
               "\"backupReminderShown\":\"2026-01-03T00:00:00.000Z\"}";
        // lastBackup exists and is replaced where it stands; the two new members are appended in
        // the order the setters run.
        QTest::newRow("unknown keys kept")
            << "{\"verifiedOnly\":true,\"lastBackup\":\"2025-01-01T00:00:00.000Z\"}" << true
            << "{\"verifiedOnly\":true,\"lastBackup\":\"2026-01-02T03:04:05.000Z\","
               "\"backupReminder\":false,\"backupReminderShown\":\"2026-01-03T00:00:00.000Z\"}";
        QTest::newRow("time not a string")
            << "{\"lastBackup\":5}" << false
            << "{\"lastBackup\":\"2026-01-02T03:04:05.000Z\",\"backupReminder\":false,"
               "\"backupReminderShown\":\"2026-01-03T00:00:00.000Z\"}";
        // backupReminderShown was stored first and stays first. The two setters that run before it
        // is replaced must succeed although this other member is still unreadable.
        QTest::newRow("time does not read")
            << "{\"backupReminderShown\":\"yesterday\"}" << false
            << "{\"backupReminderShown\":\"2026-01-03T00:00:00.000Z\",\"lastBackup\":"
               "\"2026-01-02T03:04:05.000Z\",\"backupReminder\":false}";
        // The number 1 is not taken for true.
        QTest::newRow("switch not a boolean")
            << "{\"backupReminder\":1}" << false
            << "{\"backupReminder\":false,\"lastBackup\":\"2026-01-02T03:04:05.000Z\","
               "\"backupReminderShown\":\"2026-01-03T00:00:00.000Z\"}";
    }
    void backupSettings() {
        QFETCH(QString, stored);
        QFETCH(bool, reads);
        QFETCH(QString, written);
        auto secrets = std::make_shared<MemorySecretStore>();
        // An empty column means no entry at all, not an entry with empty text.
        if (!stored.isEmpty())
            runTask(secrets->write(DeviceSettings::key(), stored));
        DeviceSettings settings(secrets);
        if (!reads)
            CORVANE_VERIFY_THROWS(runTask(settings.backupSettings()), FormatError,
                                  "Invalid settings data");
        else if (stored.isEmpty())
            QCOMPARE(runTask(settings.backupSettings()), BackupSettings{});
        // Given without a fraction, while the stored text has milliseconds: 03:04:05Z is written
        // as 03:04:05.000Z.
        const Instant backup = parseIsoInstant(QStringLiteral("2026-01-02T03:04:05Z"));
        const Instant shown = parseIsoInstant(QStringLiteral("2026-01-03T00:00:00Z"));
        runTask(settings.setLastBackup(backup));
        runTask(settings.setBackupReminder(false));
        runTask(settings.setBackupReminderShown(shown));
        QCOMPARE(secrets->entries().value(DeviceSettings::key()), written);
        // By now all three members have been replaced, so the rows that failed to read above read
        // as well.
        QCOMPARE(runTask(settings.backupSettings()), (BackupSettings{backup, false, shown}));
    }
};

QTEST_GUILESS_MAIN(TestDeviceSettings)
#include "test_device_settings.moc"
