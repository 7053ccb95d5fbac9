/*
 * Checks backup and restore through the command line. A source device is filled and backed up
 * once, before the first test; the tests then restore that backup, whole or altered, into homes of
 * their own and compare what the commands print. The source home, its ids and the backup file are
 * shared by all tests and must stay usable: new cards may be added to the source, but the first
 * backup is not written again, as the expected counts rest on it.
 */
#include "cli_runner.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvane::test;

namespace {

// -1 means that no summary was found, which cannot be mistaken for a printed 0.
struct Counts {
    int vaults = -1;
    int revisions = -1;
    int attachments = -1;
};

// "Read 1 vault, 3 revisions, 1 attachment, … bytes; new on this device: …".
Counts countsAfter(const QString& out, const QString& lead) {
    // The lead may hold a file path, whose dots and other signs would act as pattern characters
    // unless escaped. The optional "s" takes both "1 vault" and "22 revisions".
    const QRegularExpression pattern(QRegularExpression::escape(lead) +
                                     " (\\d+) vaults?, (\\d+) revisions?, (\\d+) attachments?");
    const auto match = pattern.match(out);
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()};
}

// The marker keeps a file that could not be opened apart from an empty one.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// QVERIFY returns from this helper only: the failure is recorded, but the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

const QString otherPhrase =
    QStringLiteral("legal winner thank year wave sausage worth useful legal winner thank yellow");

} // namespace

class TestCliBackup : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_source; // the device backed up
    QString m_vault;
    // Grows when a test adds a card, and visible() asks for each id in it, so a comparison covers
    // the later cards too.
    QStringList m_cards;
    QString m_attachment;
    QString m_backup;

    QString home(const QString& name) const { return m_dir.filePath(name); }

    CliRun cli(const QString& home, const QStringList& arguments, const QByteArray& input = {}) {
        return runCli(home, arguments, input);
    }

    // Each call needs a name of its own, because the homes stay until m_dir is destroyed. A failed
    // restore is only logged: QCOMPARE cannot be used in a function that returns a value.
    QString newHome(const QString& name, const QString& phrase = abandonPhrase) {
        const QString path = home(name);
        QDir().mkpath(path);
        if (cli(path, {"identity", "restore"}, phrase.toUtf8()).exitCode != 0)
            qWarning("identity restore failed");
        return path;
    }

    // Everything the command line shows of the vault, attachments as their opened bytes.
    QStringList visible(const QString& home) {
        QStringList seen{cli(home, {"vault", "list"}).out,
                         cli(home, {"card", "list", m_vault}).out};
        for (const QString& card : m_cards) {
            const QString history = cli(home, {"card", "history", m_vault, card}).out;
            seen << history;
            // Each history line starts with a revision id, so old revisions are compared as well
            // as the current text.
            for (const QString& line : history.split(u'\n', Qt::SkipEmptyParts))
                seen << cli(home, {"card", "show", m_vault, card, "--revision",
                                   line.section(u'\t', 0, 0)})
                            .out;
        }
        const QString out = home + "/exported.bin";
        // An export left by an earlier call must not be read as the result of this one.
        QFile::remove(out);
        cli(home, {"attachment", "export", m_vault, m_attachment, out});
        // Hexadecimal text carries any byte through a QString unchanged.
        seen << QString::fromLatin1(readFile(out).toHex());
        return seen;
    }

    // The card text goes in through standard input. The first column of the output is the new id,
    // or an empty string if nothing was printed.
    QString addCard(const QString& text, const QStringList& extra = {}) {
        const CliRun run =
            cli(m_source, QStringList{"card", "add", m_vault} + extra, text.toUtf8());
        return run.out.section(u'\t', 0, 0);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_source = newHome("source");
        // The sign outside ASCII takes the name through arguments, storage, backup and output as
        // Unicode.
        m_vault = cli(m_source, {"vault", "create", "Notes ✓"}).out.trimmed();
        QCOMPARE(m_vault.size(), 36);
        QByteArray picture(200'000, '\0');
        // The bytes run 0, 138, 25 and so on, repeating after 251. As 251 is odd, blocks of a
        // power of two do not start alike, so swapped or lost blocks change the result. The
        // largest product is about 1.58 billion and fits an int.
        for (int i = 0; i < picture.size(); ++i)
            picture[i] = char(i * 7919 % 251);
        writeFile(home("picture.png"), picture);
        for (int i = 0; i < 20; ++i)
            m_cards << addCard(QStringLiteral("Card %1\nbody %1").arg(i));
        m_cards << addCard("With a picture\n", {"--attach", home("picture.png")});
        QCOMPARE(cli(m_source, {"card", "edit", m_vault, m_cards.constLast()},
                     "Renamed\nsecond revision")
                     .exitCode,
                 0); // the picture stays with revision 1 only
        const QStringList files = QDir(m_source + "/Corvane/attachments").entryList({"*.bin"});
        QCOMPARE(files.size(), 1);
        // The attachment's id is its file name without the four characters of ".bin".
        m_attachment = files.constFirst().chopped(4);

        m_backup = home("notes.corvanebackup");
        const CliRun run = cli(m_source, {"backup", "create", m_backup});
        QCOMPARE(run.exitCode, 0);
        const Counts counts = countsAfter(run.out, "Backup written to " + m_backup + ":");
        QCOMPARE(counts.vaults, 1);
        // 20 plain cards, the card with the picture and its edit: 22 revisions of 21 cards.
        QCOMPARE(counts.revisions, 22);
        QCOMPARE(counts.attachments, 1);
    }

    // A device that only restored the phrase gets back exactly what the source shows; a
    // second restore, and one over data it partly holds, add only what is missing.
    void restoreGivesBackEverything() {
        const QString fresh = newHome("fresh");
        CliRun run = cli(fresh, {"backup", "restore", m_backup});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("new on this device: 1 vault, 22 revisions, 1 attachment."),
                 qPrintable(run.out));
        QCOMPARE(visible(fresh), visible(m_source));

        // The same file again: all of it is read, but nothing counts as new and nothing shown may
        // change.
        run = cli(fresh, {"backup", "restore", m_backup});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("new on this device: 0 vaults, 0 revisions, 0 attachments."),
                 qPrintable(run.out));
        QCOMPARE(visible(fresh), visible(m_source));

        // The source moves on; the fresh device restores the newer backup over what it holds.
        m_cards << addCard("Later\nwritten after the first backup");
        const QString later = home("later.corvanebackup");
        QCOMPARE(cli(m_source, {"backup", "create", later}).exitCode, 0);
        run = cli(fresh, {"backup", "restore", later});
        QCOMPARE(run.exitCode, 0);
        // The later backup holds everything, yet only the added card is new, so what the device
        // already holds has to be recognised.
        QVERIFY2(run.out.contains("new on this device: 0 vaults, 1 revision, 0 attachments."),
                 qPrintable(run.out));
        QCOMPARE(visible(fresh), visible(m_source));
    }

    void refusals_data() {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        // An empty file column means the real backup, unaltered; refusals() then passes its path
        // as it is.
        QTest::newRow("another identity")
            << otherPhrase << QByteArray() << "This backup belongs to another identity.";
        QTest::newRow("not a backup") << abandonPhrase << QByteArray("PK\x03\x04 a zip file")
                                      << "This file is not a Corvane backup.";
        // initTestCase has run before this, so the backup exists. Only the byte at offset 8
        // differs from a good file, so the refusal has to rest on it.
        QByteArray newer = readFile(m_backup);
        newer[8] = 2;
        QTest::newRow("newer version")
            << abandonPhrase << newer << "This backup was made by a newer version of Corvane.";
    }

    void refusals() {
        QFETCH(QString, phrase);
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        // The row's name becomes the folder name, which keeps the homes of the rows apart.
        const QString target = newHome(QTest::currentDataTag(), phrase);
        QString path = m_backup;
        if (!file.isEmpty()) {
            path = target + "/given.corvanebackup";
            writeFile(path, file);
        }
        const CliRun run = cli(target, {"backup", "restore", path});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, "corvane-cli: " + error + "\n");
        QCOMPARE(cli(target, {"vault", "list"}).out, QString()); // nothing stored
    }

    // Damage loses what it touches: the rest is restored and the loss is counted.
    void damage_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("endsEarly");
        const QByteArray whole = readFile(m_backup);
        // Three fifths of the file remain, so whole records are missing behind the cut.
        QTest::newRow("cut off") << whole.left(whole.size() * 3 / 5) << true;
        QTest::newRow("cut inside the attachment") << whole.chopped(200) << true;
        for (const int percent : {1, 50, 99}) {
            QByteArray flipped = whole;
            // The index is below the size for each of the percentages, and the XOR changes exactly
            // one bit. The length stays the same, so these rows do not expect an early end.
            flipped[flipped.size() * percent / 100] ^= 0x20;
            QTest::newRow(qPrintable(QStringLiteral("byte flipped at %1%").arg(percent)))
                << flipped << false;
        }
    }

    void damage() {
        QFETCH(QByteArray, file);
        QFETCH(bool, endsEarly);
        const QString target = newHome(QStringLiteral("damage %1").arg(QTest::currentDataTag()));
        const QString path = target + "/damaged.corvanebackup";
        writeFile(path, file);
        const CliRun run = cli(target, {"backup", "restore", path});
        // A partial restore reports failure although the readable part has been stored.
        QCOMPARE(run.exitCode, 1);
        const Counts read = countsAfter(run.out, "Read");
        // The second group is filled only when the message says that the file ends early.
        const QRegularExpression lost("^corvane-cli: (\\d+) records? of the backup could not be "
                                      "read(; the file ends early)?\\.\\n$");
        const auto match = lost.match(run.err);
        QVERIFY2(match.hasMatch(), qPrintable(run.err));
        QCOMPARE(!match.captured(2).isEmpty(), endsEarly);
        const int unreadable = match.captured(1).toInt();
        QVERIFY(unreadable >= 1);
        // The backup holds 1 vault, 22 revisions and 1 attachment.
        const int total = read.vaults + read.revisions + read.attachments + unreadable;
        // Each record is either read or counted as lost, including those behind a cut: one lost
        // record leaves 23 read, and 23 + 1 = 24. Without a summary the three counts of -1 would
        // spoil the sum.
        QVERIFY2(total == 24, qPrintable(run.out + run.err));
        // What was read is what is stored.
        if (read.vaults == 1) {
            // Cards can be listed only if the vault's own record was readable, hence the
            // condition.
            const QStringList listed =
                cli(target, {"card", "list", m_vault}).out.split(u'\n', Qt::SkipEmptyParts);
            QVERIFY(!listed.isEmpty());
            // A card shows as one line however many revisions it has: the whole backup would list
            // 21 cards for 22 revisions.
            QVERIFY(listed.size() <= read.revisions);
        }
    }
};

QTEST_GUILESS_MAIN(TestCliBackup)
#include "test_cli_backup.moc"
