/*
 * Runs the command-line program against one temporary home and compares its output, its database
 * rows and its sealed files with expected values. The vault key and the decryption are built here
 * straight from libsodium, so a change in the stored format makes a box fail to open. initTestCase
 * restores a fixed identity and creates the vault the later slots use; cards pile up in it from
 * slot to slot. Qt Test runs the slots in the order they are declared, so the first card test sees
 * an empty vault and the reset comes at the end.
 */
#include "tests/cli/cli_runner.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

using namespace corvane::test;

namespace {

// The root key of the "abandon … about" identity, computed independently of this code.
const QByteArray abandonRootKey =
    QByteArray::fromHex("55a2695448c0f4eb0024bd4f5352df0442e6d51ee0782aa44176864dc38eacb9");

// The multi-part calls take the key length as an argument, unlike the one-shot libsodium call. The
// buffer may start uninitialized because the final call fills its full length.
QByteArray hmacSha256(const QByteArray& key, const QByteArray& message) {
    QByteArray mac(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()),
                                static_cast<size_t>(key.size()));
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                  static_cast<unsigned long long>(message.size()));
    crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(mac.data()));
    return mac;
}

// HKDF-SHA256 (RFC 5869) with an empty salt and 32 bytes of output, written out here so the
// check does not rest on the product's own derivation.
QByteArray vaultKey(const QString& vaultId) {
    // Extract step: the salt is the HMAC key and the root key is the message. Swapping the two
    // would give a different key.
    const QByteArray prk = hmacSha256(QByteArray(32, '\0'), abandonRootKey);
    // Expand step. 32 bytes are exactly one SHA-256 block, so a single round is enough: the info
    // text followed by the counter byte 1. A longer output would need further rounds that chain
    // the previous block.
    return hmacSha256(prk, "corvane:v1:vault:" + vaultId.toUtf8() + '\x01');
}

// Writes the most significant byte first: bigEndian(1, 4) shifts by 24, 16, 8 and 0 and gives 00
// 00 00 01. `bytes` must not exceed 8, as a shift by 64 or more is undefined.
QByteArray bigEndian(quint64 value, int bytes) {
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xff));
    return out;
}

// XChaCha20-Poly1305 (IETF): 24-byte nonce, then ciphertext and tag.
QByteArray open(const QByteArray& box, const QByteArray& aad, const QByteArray& key) {
    // 40 is the 24-byte nonce plus the 16-byte tag, so a sealed 13-byte file has 53 bytes and
    // yields 13. The box must hold at least 40 bytes.
    QByteArray plain(box.size() - 40, Qt::Uninitialized);
    unsigned long long length = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(box.data());
    // A non-zero result means the tag did not match, because the box, the associated data or the
    // key differs. The marker text keeps that apart from a box that opens to empty content.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr, bytes + 24,
            static_cast<unsigned long long>(box.size() - 24),
            reinterpret_cast<const unsigned char*>(aad.data()),
            static_cast<unsigned long long>(aad.size()), bytes,
            reinterpret_cast<const unsigned char*>(key.data())) != 0)
        return "<does not open>";
    return plain;
}

} // namespace

class TestCliCards : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Set once in initTestCase. Its text form goes into the key derivation and into the associated
    // data, so it must stay exactly as the program printed it.
    QString m_vault;

    CliRun cli(const QStringList& arguments, const QByteArray& input = {}) {
        return runCli(m_home.path(), arguments, input);
    }

    QString writeFile(const QString& name, const QByteArray& content) {
        // The file is closed when this function returns, so its bytes are on disk before a command
        // reads the path. Reusing a name replaces the earlier content.
        QFile file(m_home.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write the test file");
        return file.fileName();
    }

    // "card id, tab, revision" of a successful add or edit.
    QStringList saved(const CliRun& run) {
        // A failed run only warns here. Splitting empty output still gives one empty element, so
        // [0] exists but [1] may not; check the size before reading the revision.
        if (run.exitCode != 0)
            qWarning("%s", qPrintable(run.err));
        return run.out.trimmed().split(u'\t');
    }

private slots:
    void initTestCase() {
        // sodium_init returns 0 the first time, 1 when already initialized and -1 on failure,
        // hence the comparison with 0 from above.
        QVERIFY(sodium_init() >= 0);
        // The phrase must belong to the same identity as abandonRootKey, or the boxes would not
        // open with the key derived here.
        QCOMPARE(cli({"identity", "restore"}, abandonPhrase.toUtf8()).exitCode, 0);
        m_vault = cli({"vault", "create", "Notes"}).out.trimmed();
        QCOMPARE(m_vault.size(), 36);
    }

    void aSavedCardOpensWithThePublishedConstruction() {
        // The length is given because the content holds a zero byte, where a plain C string would
        // end: 11 characters plus two bytes make 13.
        const QString photo = writeFile("Photo.JPG", QByteArray("jpeg bytes \x00\xff", 13));
        const QStringList card = saved(
            cli({"card", "add", m_vault, "--attach", photo}, "\n  Büro \"Plan\"  \nline 2\n"));
        QCOMPARE(card.size(), 2);
        QCOMPARE(card[1], "1");

        SQLite::Database db(m_home.filePath("corvane.sqlite").toStdString());
        SQLite::Statement row(db, "SELECT vault_id, revision, encrypted_data FROM cards "
                                  "WHERE card_id = ?");
        row.bind(1, card[0].toStdString());
        QVERIFY(row.executeStep());
        QCOMPARE(QString(row.getColumn(0).getText()), m_vault);
        // The blob pointer is valid only until the statement steps again, so the bytes are copied
        // before the check for a second row.
        const QByteArray box(static_cast<const char*>(row.getColumn(2).getBlob()),
                             row.getColumn(2).getBytes());
        QVERIFY(!row.executeStep()); // one row

        // Reads the first row without a filter, which works because no earlier slot has added an
        // attachment. The size column counts the 13 plain bytes, not the sealed length.
        SQLite::Statement attachment(db, "SELECT attachment_id, vault_id, name, mime_type, size "
                                         "FROM attachments");
        QVERIFY(attachment.executeStep());
        const QString attachmentId = attachment.getColumn(0).getText();
        QCOMPARE(QString(attachment.getColumn(1).getText()), m_vault);
        QCOMPARE(QString(attachment.getColumn(2).getText()), "Photo.JPG");
        QCOMPARE(QString(attachment.getColumn(3).getText()), "image/jpeg");
        QCOMPARE(attachment.getColumn(4).getInt64(), 13);

        const QByteArray key = vaultKey(m_vault);
        // Associated data of a card: vault id, card id, the revision in 8 bytes, then a 1 in 4
        // bytes. Nothing separates the parts, so their order and widths must match exactly.
        const QByteArray aad =
            m_vault.toUtf8() + card[0].toUtf8() + bigEndian(1, 8) + bigEndian(1, 4);
        // The leading blank line, the indent and the final line break are gone, while the two
        // spaces before the inner line break remain. The title is the first line trimmed at both
        // ends. Key order counts, since bytes are compared.
        QCOMPARE(
            open(box, aad, key),
            QByteArray("{\"title\":\"Büro \\\"Plan\\\"\",\"text\":\"Büro \\\"Plan\\\"  \\nline "
                       "2\",\"attachmentIds\":[\"") +
                attachmentId.toUtf8() + "\"]}");
        // Bound to its ids: the same bytes do not open as another revision.
        QCOMPARE(
            open(box, m_vault.toUtf8() + card[0].toUtf8() + bigEndian(2, 8) + bigEndian(1, 4), key),
            QByteArray("<does not open>"));

        // An attachment uses the same vault key, but its associated data has no revision: vault
        // id, attachment id and the 4-byte 1.
        QFile sealed(m_home.filePath("Corvane/attachments/" + attachmentId + ".bin"));
        QVERIFY(sealed.open(QIODevice::ReadOnly));
        QCOMPARE(
            open(sealed.readAll(), m_vault.toUtf8() + attachmentId.toUtf8() + bigEndian(1, 4), key),
            QByteArray("jpeg bytes \x00\xff", 13));
    }

    void editListHistoryShowAndExport() {
        const QString a = writeFile("a.txt", "first file");
        const QString empty = writeFile("empty.txt", "");
        const QStringList card = saved(
            cli({"card", "add", m_vault, "--attach", a, "--attach", empty}, "Groceries\nmilk"));
        const QString cardId = card[0];
        // Kept to compare with revision 1 after the edit. The output ends in one line break
        // although the input had none; the edited text below, typed with one, does not get a
        // second.
        const QString first = QString(cli({"card", "show", m_vault, cardId}).out);
        QCOMPARE(first, "Groceries\nmilk\n");

        SQLite::Database db(m_home.filePath("corvane.sqlite").toStdString());
        const QString attachmentId =
            db.execAndGet("SELECT attachment_id FROM attachments WHERE name = 'a.txt'").getText();
        QCOMPARE(
            db.execAndGet("SELECT COUNT(*) FROM attachments WHERE name = 'empty.txt'").getInt(),
            0); // empty files are left out

        const QString b = writeFile("b.png", "second file");
        QCOMPARE(saved(cli({"card", "edit", m_vault, cardId, "--keep", attachmentId, "--attach", b},
                           "  Groceries v2\nbread\n")),
                 QStringList({cardId, "2"}));

        // Looks for the line rather than comparing the whole list, because the vault still holds
        // the card of the previous slot. The title is trimmed even though the edited text keeps
        // its indent.
        const QStringList list =
            cli({"card", "list", m_vault}).out.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(list.contains(cardId + "\t2\tGroceries v2"));

        const QStringList history =
            cli({"card", "history", m_vault, cardId}).out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(history.size(), 2);
        // Captures the revision, the UTC time and the title. If a line does not fit the pattern
        // the captures are empty and the comparisons fail, so the time format is checked too. The
        // newest revision comes first.
        const QRegularExpression line(
            "^(\\d)\\t[^\\t]+\\t(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ)\\t(.*)$");
        QCOMPARE(line.match(history[0]).captured(1), "2");
        QCOMPARE(line.match(history[0]).captured(3), "Groceries v2");
        QCOMPARE(line.match(history[1]).captured(3), "Groceries");

        // The text is stored as typed when editing.
        QCOMPARE(cli({"card", "show", m_vault, cardId}).out, "  Groceries v2\nbread\n");
        QCOMPARE(cli({"card", "show", m_vault, cardId, "--revision", "1"}).out, first);

        const QString out = m_home.filePath("exported.txt");
        // Exported after the edit, so this also shows that the attachment named with --keep is
        // still there.
        QCOMPARE(cli({"attachment", "export", m_vault, attachmentId, out}).exitCode, 0);
        QFile exported(out);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QCOMPARE(exported.readAll(), QByteArray("first file"));
    }

    // A peer's revision may carry any year; stored times are whole seconds.
    void historyPrintsEveryYear_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("printed");
        QTest::newRow("common") << qint64(1'700'000'000) << "2023-11-14T22:13:20Z";
        // The first second after 9999-12-31T23:59:59Z. Years outside 0000 to 9999 are printed with
        // a sign and six digits.
        QTest::newRow("after 9999") << qint64(253'402'300'800) << "+010000-01-01T00:00:00Z";
        QTest::newRow("year 0") << qint64(-62'167'219'200) << "0000-01-01T00:00:00Z";
        // 31,536,000 seconds, or 365 days, before the year 0 row, which lands on the first second
        // of year -1.
        QTest::newRow("before 0") << qint64(-62'198'755'200) << "-000001-01-01T00:00:00Z";
    }
    void historyPrintsEveryYear() {
        QFETCH(qint64, seconds);
        QFETCH(QString, printed);
        const QString cardId = saved(cli({"card", "add", m_vault}, "Dated"))[0];
        {
            // Write access must be asked for, as SQLiteCpp opens read-only by default. The inner
            // block closes the connection before the next command opens the database.
            SQLite::Database db(m_home.filePath("corvane.sqlite").toStdString(),
                                SQLite::OPEN_READWRITE);
            SQLite::Statement update(db, "UPDATE cards SET created_at = ? WHERE card_id = ?");
            update.bind(1, static_cast<int64_t>(seconds));
            update.bind(2, cardId.toStdString());
            // exec returns the number of changed rows; 1 proves that the id matched and the new
            // time was stored.
            QCOMPARE(update.exec(), 1);
        }
        QCOMPARE(cli({"card", "history", m_vault, cardId}).out.section(u'\t', 2, 2), printed);
    }

    void badInput_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        // The message without the "corvane-cli: " prefix and the line break, which badInput adds.
        // "@vault" in the arguments is replaced there with the real vault id.
        QTest::addColumn<QString>("error");
        const QString card = "00000000-0000-4000-8000-000000000000";
        QTest::newRow("unknown vault")
            << QStringList{"card", "add", card} << QByteArray("x") << "Vault not found: " + card;
        QTest::newRow("blank text") << QStringList{"card", "add", "@vault"} << QByteArray(" \n ")
                                    << "text: Please enter some content.";
        QTest::newRow("missing attachment file")
            << QStringList{"card", "add", "@vault", "--attach", "/nonexistent/file"}
            << QByteArray("x") << "Cannot read /nonexistent/file: No such file or directory";
        QTest::newRow("unknown card") << QStringList{"card", "edit", "@vault", card}
                                      << QByteArray("x") << "Card not found: " + card;
        QTest::newRow("show unknown card") << QStringList{"card", "show", "@vault", card}
                                           << QByteArray() << "Card not found: " + card;
        // The card does not exist either, so this row also fixes the order: the revision is
        // checked before the card is looked up.
        QTest::newRow("bad revision")
            << QStringList{"card", "show", "@vault", card, "--revision", "zero"} << QByteArray()
            << "revision: must be a positive whole number";
        QTest::newRow("unknown attachment")
            << QStringList{"attachment", "export", "@vault", "nope", "/tmp/x"} << QByteArray()
            << "Attachment metadata not found: nope";
        QTest::newRow("attachment id that climbs out")
            << QStringList{"attachment", "export", "@vault", "../../x", "/tmp/x"} << QByteArray()
            << "Attachment metadata not found: ../../x";
        // The home already holds the database, so it serves as a folder that is not empty.
        QTest::newRow("export into a folder with files")
            << QStringList{"export", "@vault", m_home.path()} << QByteArray()
            << "force: " + m_home.path() + " is not empty; pass --force to export into it anyway";
    }
    void badInput() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QString, error);
        arguments.replaceInStrings("@vault", m_vault);
        // The list is taken before and after, so a refused command that still left a card behind
        // or changed a title would fail here.
        const QString before = cli({"card", "list", m_vault}).out;
        const CliRun run = cli(arguments, input);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, "corvane-cli: " + error + "\n");
        QCOMPARE(cli({"card", "list", m_vault}).out, before);
    }

    void keptIdsMustBelongToTheCard() {
        const QString cardId = saved(cli({"card", "add", m_vault}, "Solo"))[0];
        const CliRun run = cli({"card", "edit", m_vault, cardId, "--keep", "someone-else"}, "x");
        QCOMPARE(run.err, "corvane-cli: keep: not an attachment of this card: someone-else\n");
        // An edit words the blank-text error differently from an add: it also offers attachments.
        // This card has none to fall back on.
        QCOMPARE(cli({"card", "edit", m_vault, cardId}, " ").err,
                 "corvane-cli: text: Please enter some content or add an attachment.\n");
    }

    // Last: it erases the home. Only the device record stays.
    void resetErasesAllButTheDevice() {
        const QString device = cli({"device", "show"}).out;
        // Adds an attachment so that there is a sealed file to erase, whichever slots ran before.
        saved(cli({"card", "add", m_vault, "--attach", writeFile("r.txt", "bytes")}, "Gone"));
        const CliRun unconfirmed = cli({"reset"});
        QCOMPARE(unconfirmed.exitCode, 1);
        QVERIFY2(unconfirmed.err.contains("--yes"), qPrintable(unconfirmed.err));
        QVERIFY(!cli({"card", "list", m_vault}).out.isEmpty());

        QCOMPARE(cli({"reset", "--yes"}).exitCode, 0);
        QCOMPARE(cli({"identity", "show"}).err,
                 QStringLiteral("corvane-cli: Corvane identity not found\n"));
        QCOMPARE(cli({"device", "show"}).out, device);
        QVERIFY(!QDir(m_home.filePath("Corvane/attachments")).exists());
        SQLite::Database db(m_home.filePath("corvane.sqlite").toStdString());
        // The tables themselves must outlive the reset, empty; a missing table would make the
        // query throw.
        for (const char* table : {"cards", "attachments"})
            QCOMPARE(db.execAndGet(std::string("SELECT COUNT(*) FROM ") + table).getInt(), 0);
        // Restoring the same phrase brings back the identity but no vaults, so nothing of the old
        // content is left to list.
        QCOMPARE(cli({"identity", "restore"}, abandonPhrase.toUtf8()).exitCode, 0);
        QCOMPARE(cli({"vault", "list"}).out, QString());
    }
};

// Guiless means a QCoreApplication, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCliCards)
#include "test_cli_cards.moc"
