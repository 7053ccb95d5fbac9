/*
 * Drives corvane-cli from outside and checks exit codes, both output streams and what is left in
 * the home folder. The test functions share one temporary home, which is emptied before each
 * function and each data row, so none may rely on another and each restores the identity it needs.
 * Device records are written straight into the secret store file, which has to exist by then, so
 * an identity is restored first. The expected exit codes are 0 for success, 1 for a command that
 * was refused or failed, and 2 for wrong usage.
 */
#include "common/version.h"
#include "tests/cli/cli_runner.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvane::test;

namespace {

// Computed independently of this code (Python's hashlib and hmac, and an Ed25519 library).
const QString abandonOwnerId =
    QStringLiteral("bff59c0be3ae9c6cec05371463c1e822028063ccce2d17426d5f4bbdff7703bc");

using Run = CliRun;

} // namespace

class TestCli : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    Run cli(const QStringList& arguments, const QByteArray& input = {}) {
        return runCli(m_home.path(), arguments, input);
    }

    // Adds entries to the file secret store, as another process of this device would have.
    bool storeSecrets(const QJsonObject& entries) {
        QFile file(m_home.filePath("secrets.json"));
        // The file is not created here: before an identity has been restored the open fails and
        // the caller's QVERIFY stops the test.
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // The present entries are read first and merged with the new ones, because the whole file
        // is rewritten below and the restored identity must survive. A key that is already there
        // gets the new value.
        QJsonObject secrets = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            secrets.insert(it.key(), it.value());
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(QJsonDocument(secrets).toJson()) > 0;
    }

private slots:
    // Qt Test calls this before each test function and again before each data row. The folder is
    // deleted and made again under the same path, so m_home stays valid while identity, vaults,
    // settings and device id are gone.
    void init() {
        QVERIFY(QDir(m_home.path()).removeRecursively() && QDir().mkpath(m_home.path()));
    }

    void restoreDerivesThePublishedOwnerId_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("clean") << abandonPhrase;
        // Each single space becomes space, tab, line break and two more spaces, and the ends get
        // white space too, so the phrase is accepted only if any run of white space counts as one
        // separator.
        QTest::newRow("spaces, tabs and line breaks")
            << "\n  " + QString(abandonPhrase).replace(u' ', QStringLiteral(" \t\n  ")) + " \r\n";
    }
    void restoreDerivesThePublishedOwnerId() {
        QFETCH(QString, typed);
        const Run restored = cli({"identity", "restore"}, typed.toUtf8());
        // The error text is compared before the exit code so that a failure prints the reason and
        // not just a number.
        QCOMPARE(restored.err, QString());
        QCOMPARE(restored.exitCode, 0);
        const Run shown = cli({"identity", "show"});
        QCOMPARE(shown.out, abandonOwnerId + "\n");
        QVERIFY(!QFile(m_home.filePath("secrets.json")).readAll().contains("abandon"));
    }

    void invalidPhrases_data() {
        QTest::addColumn<QString>("phrase");
        // Field 0 is the first word, so starting at field 1 leaves 11 of the 12.
        QTest::newRow("11 words") << abandonPhrase.section(u' ', 1);
        QTest::newRow("13 words") << "abandon " + abandonPhrase;
        QTest::newRow("unknown word")
            << QString(abandonPhrase).replace(QStringLiteral("about"), QStringLiteral("aboot"));
        // The first seven letters are the word "abandon"; what follows, with its leading space, is
        // kept, so the row differs from a valid phrase in one letter's case.
        QTest::newRow("capital letter") << "Abandon" + abandonPhrase.mid(7);
        // Unlike "aboot" above, "zoo" is in the BIP-39 English word list, so the lookup passes and
        // the checksum has to catch it.
        QTest::newRow("wrong checksum")
            << QString(abandonPhrase).replace(QStringLiteral("about"), QStringLiteral("zoo"));
    }
    void invalidPhrases() {
        QFETCH(QString, phrase);
        const Run run = cli({"identity", "restore"}, phrase.toUtf8());
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, QStringLiteral("corvane-cli: Invalid Corvane recovery phrase\n"));
        // A refused phrase must leave no store behind, not even an empty one.
        QVERIFY(!QFileInfo::exists(m_home.filePath("secrets.json")));
    }

    void createdIdentityRestoresToItself() {
        const Run created = cli({"identity", "create"});
        QCOMPARE(created.exitCode, 0);
        // Splitting on one space keeps empty parts, so a doubled space between words would raise
        // the count above 12.
        const QStringList words = created.out.trimmed().split(u' ');
        QCOMPARE(words.size(), 12);
        // The phrase is the whole output, on one line, which is what lets the test feed
        // created.out straight back to restore below.
        QCOMPARE(created.out.count(u'\n'), 1);
        const QString ownerId = cli({"identity", "show"}).out;
        // 64 hexadecimal digits and the line break.
        QCOMPARE(ownerId.size(), 65);

        // A second identity would lock the first one's vaults away: refused until removed.
        QCOMPARE(cli({"identity", "create"}).exitCode, 1);
        // After removal the device must really be without an identity before the restore;
        // otherwise the last comparison could succeed on the old one.
        QCOMPARE(cli({"identity", "remove"}).exitCode, 0);
        QCOMPARE(cli({"identity", "show"}).err,
                 QStringLiteral("corvane-cli: Corvane identity not found\n"));
        QCOMPARE(cli({"identity", "restore"}, created.out.toUtf8()).exitCode, 0);
        QCOMPARE(cli({"identity", "show"}).out, ownerId);
    }

    void vaults() {
        // Without an identity the command must fail with this message; the same command works once
        // the phrase is restored.
        QCOMPARE(cli({"vault", "create", "Personal"}).err,
                 QStringLiteral("corvane-cli: Corvane identity not found\n"));
        QCOMPARE(cli({"identity", "restore"}, abandonPhrase.toUtf8()).exitCode, 0);

        // The spaces around the name are dropped before it is stored: the list further down shows
        // a plain "Personal".
        const Run created = cli({"vault", "create", "  Personal "});
        QCOMPARE(created.exitCode, 0);
        const QString id = created.out.trimmed();
        // The length of a UUID in text form: 32 hexadecimal digits and 4 hyphens.
        QCOMPARE(id.size(), 36);
        // An argument is present, so this is not a usage error with code 2: the name is empty
        // after trimming and the command itself refuses it with code 1.
        const Run blank = cli({"vault", "create", "   "});
        QCOMPARE(blank.exitCode, 1);
        QVERIFY2(blank.err.contains("must not be empty"), qPrintable(blank.err));
        QCOMPARE(cli({"vault", "create", "Work"}).exitCode, 0);

        const QStringList lines = cli({"vault", "list"}).out.split(u'\n', Qt::SkipEmptyParts);
        // Two lines also show that the blank name left no vault behind.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], id + "\tPersonal");
        QVERIFY(lines[1].endsWith("\tWork"));
    }

    // Processes sharing one home folder write the one registry entry: none may lose another's.
    void concurrentVaultCreationsAreAllKept() {
        QCOMPARE(cli({"identity", "restore"}, abandonPhrase.toUtf8()).exitCode, 0);
        constexpr int count = 8;
        // A QProcess can be neither copied nor moved, so the vector holds pointers and may grow
        // while earlier processes are running.
        std::vector<std::unique_ptr<QProcess>> processes;
        // All processes are started before the first is waited for, so that their writes can
        // overlap. runCli waits for the end of each run and would put them in a row.
        for (int i = 0; i < count; ++i) {
            auto& process = processes.emplace_back(std::make_unique<QProcess>());
            process->start(QStringLiteral(CORVANE_CLI),
                           {"--home", m_home.path(), "vault", "create", QString::number(i)});
        }
        for (auto& process : processes) {
            QVERIFY(process->waitForFinished(30'000));
            QCOMPARE(process->exitCode(), 0);
        }
        const QStringList lines = cli({"vault", "list"}).out.split(u'\n', Qt::SkipEmptyParts);
        // Exit codes alone would not show a lost update: a process whose entry was overwritten by
        // another still ends with 0. Eight creations must give eight lines.
        QCOMPARE(lines.size(), count);
    }

    void deviceIsStable() {
        // The home is empty here, so the device has an id and a name without any identity.
        const Run first = cli({"device", "show"});
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(first.out.section(u'\t', 0, 0).size(), 36);
        // Everything after the first tab is the name; trimming takes the line break off, so an
        // empty name cannot pass.
        QVERIFY(!first.out.section(u'\t', 1).trimmed().isEmpty());
        // The second process must print the same id as the first, so the id has to outlive the
        // process that first showed it.
        QCOMPARE(cli({"device", "show"}).out, first.out);
    }

    void usage_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expectedOut");
        // Rows with code 2 leave the expected output empty because usage() checks only the start
        // of the error text for them.
        QTest::newRow("no command") << QStringList{} << 2 << "";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << "";
        QTest::newRow("group alone") << QStringList{"vault"} << 2 << "";
        QTest::newRow("missing argument") << QStringList{"vault", "create"} << 2 << "";
        QTest::newRow("extra argument") << QStringList{"identity", "show", "x"} << 2 << "";
        QTest::newRow("unknown option") << QStringList{"vault", "list", "--frob"} << 2 << "";
        // The number of arguments is right here; the value is what makes it a usage error.
        QTest::newRow("setting neither on nor off")
            << QStringList{"settings", "verified-only", "yes"} << 2 << "";
        QTest::newRow("allow without an id") << QStringList{"devices", "allow"} << 2 << "";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "vault create NAME";
        QTest::newRow("group help") << QStringList{"identity", "--help"} << 0 << "identity restore";
        QTest::newRow("command help")
            << QStringList{"vault", "create", "--help"} << 0 << "Usage: corvane-cli";
        // The version text comes from the header the test is built with, so the row needs no
        // change when the version does.
        QTest::newRow("version") << QStringList{"--version"} << 0
                                 << QStringLiteral("corvane-cli ") +
                                        QLatin1String(corvane::versionText);
    }
    void usage() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, expectedOut);
        const Run run = cli(arguments);
        QCOMPARE(run.exitCode, exitCode);
        // A usage error must explain itself on the error stream; help and version have to arrive
        // on standard output.
        if (exitCode == 2)
            QVERIFY2(run.err.startsWith("corvane-cli: "), qPrintable(run.err));
        else
            QVERIFY2(run.out.contains(expectedOut), qPrintable(run.out));
        // Wrong arguments and help requests must be dealt with before anything is written to the
        // secret store, even where the command names an identity or a vault.
        QVERIFY(!QFileInfo::exists(m_home.filePath("secrets.json")));
    }

    // The settings belong to the device: no identity needed, and a reset keeps them. On until
    // set.
    void verifiedOnlySetting() {
        QCOMPARE(cli({"settings", "show"}).out, QStringLiteral("verified-only\ton\n"));
        // Reading the default does not create the secret store.
        QVERIFY(!QFileInfo::exists(m_home.filePath("secrets.json")));
        const Run off = cli({"settings", "verified-only", "off"});
        QCOMPARE(off.exitCode, 0);
        QCOMPARE(off.out, QStringLiteral("verified-only\toff\n"));
        QCOMPARE(cli({"settings", "show"}).out, QStringLiteral("verified-only\toff\n"));
        // The value is matched with its case: "On" is wrong usage, and the next show proves that
        // the earlier "off" was left alone.
        const Run bad = cli({"settings", "verified-only", "On"});
        QCOMPARE(bad.exitCode, 2);
        QVERIFY2(bad.err.contains("settings verified-only on|off"), qPrintable(bad.err));
        QCOMPARE(cli({"settings", "show"}).out, QStringLiteral("verified-only\toff\n"));

        QCOMPARE(cli({"identity", "restore"}, abandonPhrase.toUtf8()).exitCode, 0);
        // An identity is restored first so that the reset has something to remove; "off" is the
        // telling value here, since "on" would also appear if the setting had been lost.
        QCOMPARE(cli({"reset", "--yes"}).exitCode, 0);
        QCOMPARE(cli({"settings", "show"}).out, QStringLiteral("verified-only\toff\n"));
        QCOMPARE(cli({"settings", "verified-only", "on"}).out,
                 QStringLiteral("verified-only\ton\n"));
    }

    void devicesListTellsVerifiedDevices() {
        QCOMPARE(cli({"identity", "restore"}, abandonPhrase.toUtf8()).exitCode, 0);
        // Device records are kept under the owner id, so the key has to name the identity restored
        // above.
        const QString seenKey = "corvane.seen_devices." + abandonOwnerId;
        // The time %2 stands in three places in the text and is filled in by one argument;
        // lastConnected stays null.
        const auto known = [](const char* id) {
            return QStringLiteral("{\"deviceId\":\"%1\",\"deviceName\":\"Desk\",\"host\":"
                                  "\"10.0.0.2\",\"port\":39871,\"firstSeen\":\"%2\",\"lastSeen\":"
                                  "\"%2\",\"lastConnected\":null}")
                .arg(QString::fromLatin1(id), "2026-01-02T03:04:05.000Z");
        };
        // The flag goes in as the bare word true or false, without quotes, to make it a JSON
        // boolean.
        const auto seen = [](const char* id, bool verified) {
            return QStringLiteral("{\"deviceId\":\"%1\",\"deviceName\":\"Desk\",\"verified\":%2,"
                                  "\"firstSeen\":\"%3\",\"lastSeen\":\"%3\"}")
                .arg(QString::fromLatin1(id), verified ? "true" : "false",
                     "2026-01-02T03:04:05.000Z");
        };
        // Each value is a JSON array written as a string, not a nested array. d1 and d2 are in
        // both lists, while d3 is only among the seen devices.
        QVERIFY(storeSecrets({{"corvane.known_devices." + abandonOwnerId,
                               "[" + known("d1") + "," + known("d2") + "]"},
                              {seenKey, "[" + seen("d1", true) + "," + seen("d2", false) + "," +
                                            seen("d3", true) + "]"}}));

        const Run listed = cli({"devices", "list"});
        QCOMPARE(listed.err, QString());
        const QString times = "\t2026-01-02T03:04:05.000Z\t2026-01-02T03:04:05.000Z\t";
        // The first six columns come from the known record, the last from the seen record:
        // verified true gives "verified", false gives "first version". d3 has no known record and
        // no refusal, and is not listed.
        QCOMPARE(listed.out, "d1\tDesk\t10.0.0.2\t39871" + times + "verified\n" +
                                 "d2\tDesk\t10.0.0.2\t39871" + times + "first version\n");

        // Forgotten with the rest of the local data.
        QCOMPARE(cli({"reset", "--yes"}).exitCode, 0);
        QFile file(m_home.filePath("secrets.json"));
        // The store file itself outlives the reset, so the key is looked for inside it.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!QJsonDocument::fromJson(file.readAll()).object().contains(seenKey));
    }

    // A refused device is listed with where it came from, so that its id can be allowed; an
    // allowance shows, and goes again. A device that has proven the identity cannot be allowed.
    void devicesAllowAndDisallow() {
        QCOMPARE(cli({"identity", "restore"}, abandonPhrase.toUtf8()).exitCode, 0);
        const QString first = "2026-01-02T03:04:05.000Z";
        const QString refusedAt = "2026-01-03T08:00:00.000Z";
        const QString known = "{\"deviceId\":\"desk\",\"deviceName\":\"Desk\",\"host\":"
                              "\"10.0.0.2\",\"port\":39871,\"firstSeen\":\"" +
                              first + "\",\"lastSeen\":\"" + first + "\",\"lastConnected\":null}";
        // "desk" is verified and also known; "old" has no known record, but carries the address it
        // came from and the time of its refusal.
        const QString seen = "[{\"deviceId\":\"desk\",\"deviceName\":\"Desk\",\"verified\":true,"
                             "\"firstSeen\":\"" +
                             first + "\",\"lastSeen\":\"" + first +
                             "\"},{\"deviceId\":\"old\",\"deviceName\":\"Old phone\","
                             "\"verified\":false,\"firstSeen\":\"" +
                             first + "\",\"lastSeen\":\"" + first +
                             "\",\"address\":\"192.168.1.7\",\"lastRefused\":\"" + refusedAt +
                             "\"}]";
        QVERIFY(storeSecrets({{"corvane.known_devices." + abandonOwnerId, "[" + known + "]"},
                              {"corvane.seen_devices." + abandonOwnerId, seen}}));
        const QString desk =
            "desk\tDesk\t10.0.0.2\t39871\t" + first + "\t" + first + "\tverified\n";
        // The start of the row that stays the same: the address stands in the host column, and the
        // port is "-" as none is recorded. The sixth column and the status are added in each
        // comparison: the refusal time with "refused", the last seen time with "allowed".
        const QString old = "old\tOld phone\t192.168.1.7\t-\t" + first + "\t";
        QCOMPARE(cli({"devices", "list"}).out, desk + old + refusedAt + "\trefused\n");

        const Run allowed = cli({"devices", "allow", "old"});
        QCOMPARE(allowed.exitCode, 0);
        // Success is silent on both streams; joining them checks both at once.
        QCOMPARE(allowed.out + allowed.err, QString());
        QCOMPARE(cli({"devices", "list"}).out, desk + old + first + "\tallowed\n");
        // Allowing a device twice is not an error.
        QCOMPARE(cli({"devices", "allow", "old"}).exitCode, 0);

        const Run disallowed = cli({"devices", "disallow", "old"});
        QCOMPARE(disallowed.exitCode, 0);
        QCOMPARE(disallowed.out + disallowed.err, QString());
        // The refusal time is back, so the allowance must hide the recorded refusal and not erase
        // it.
        QCOMPARE(cli({"devices", "list"}).out, desk + old + refusedAt + "\trefused\n");

        const Run verified = cli({"devices", "allow", "desk"});
        QCOMPARE(verified.exitCode, 1);
        QCOMPARE(verified.out, QString());
        QCOMPARE(verified.err, QStringLiteral("corvane-cli: The device desk has proven this "
                                              "identity: it syncs with proof only.\n"));
        // There is no allowance to take back for a verified device, and that is an error, unlike a
        // repeated allow.
        QCOMPARE(cli({"devices", "disallow", "desk"}).exitCode, 1);

        // An id never seen is allowed ahead of its first visit, under its id as name.
        QCOMPARE(cli({"devices", "allow", "tablet"}).exitCode, 0);
        const QStringList lines = cli({"devices", "list"}).out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // The tab in the pattern ends the id, so a longer id that starts with "tablet" would not
        // match. The two time columns are not compared, since no fixed time was stored for this
        // device.
        const QStringList tablet =
            lines.filter(QRegularExpression("^tablet\t")).join("").split(u'\t');
        QCOMPARE(tablet.size(), 7);
        QCOMPARE(tablet.mid(0, 4), (QStringList{"tablet", "tablet", "-", "-"}));
        QCOMPARE(tablet.constLast(), QStringLiteral("allowed"));
        QCOMPARE(cli({"devices", "disallow", "tablet"}).exitCode, 0);
        // The row made by the allowance is gone altogether, while "old", which has a refusal on
        // record, kept its row.
        QCOMPARE(cli({"devices", "list"}).out, desk + old + refusedAt + "\trefused\n");
    }

    // Every summary starts in one column, clear of the longest usage.
    void helpSummariesShareAColumn() {
        const QString help = cli({"--help"}).out;
        // The command list runs from its heading to the next blank line; options and other text in
        // the help are left out.
        const QStringList lines = help.section("Commands:\n", 1).section("\n\n", 0, 0).split(u'\n');
        QVERIFY(lines.size() > 10);
        // The usage may hold single spaces, so the gap before the summary is recognised by being
        // at least two spaces wide.
        const QRegularExpression line("^  (\\S.*?\\S)  +(\\S.*)$");
        // The first line sets the column that the others are measured against.
        const qsizetype column =
            lines.constFirst().indexOf(line.match(lines.constFirst()).captured(2));
        for (const auto& text : lines) {
            const auto match = line.match(text);
            QVERIFY2(match.hasMatch(), qPrintable(text));
            QCOMPARE(match.capturedStart(2), column);
        }
        // Exactly two spaces follow this usage, the narrowest gap the pattern above accepts.
        QVERIFY(help.contains("attachment export VAULT_ID ATTACHMENT_ID OUT_FILE  Write"));
    }
};

// The tests need no window system, so a plain core application runs them.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
