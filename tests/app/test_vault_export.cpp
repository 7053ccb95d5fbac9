/*
 * Fills a vault through the real card service and stores over a temporary SQLite database, exports
 * it to a folder and compares the files, index and counts with literal expectations. The init slot
 * rebuilds the stores before each test or data row; save and saveForeign then add revisions,
 * exporter() reads the same stores, and filesBelow and contentOf inspect the result on disk. The
 * last slots test the file naming rules directly, without an export.
 */
#include "app/export/safe_file_name.h"
#include "app/export/vault_export.h"
#include "corvane_crypto/src/vault_store/corvane_vault_store.h"
#include "platform/secret_store/memory_secret_store.h"
#include "services/card_codec/corvane_card_codec.h"
#include "services/card_service/corvane_card_service.h"
#include "tests/support/console_capture.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <array>

using namespace corvane;
using namespace corvane::test;

namespace {

// The key bytes are fixed, so each run works with the same identity. Its owner id is the one init
// passes when it creates the vault.
CorvaneIdentity makeIdentity() {
    std::array<std::uint8_t, 32> bytes;
    bytes.fill(7);
    return CorvaneIdentity(Key(bytes), QStringLiteral("owner"));
}

// The marker makes a missing file differ from an empty one in a failed comparison.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Aborts the run on failure, since a QVERIFY here would return from this helper alone and let the
// test go on without its file.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test file");
}

// Every file below `folder`, as paths relative to it.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    // Hidden files are listed too, so an unexpected dot file breaks the comparison. Empty folders
    // do not show up. The iterator promises no order, hence the sort below.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace

class TestVaultExport : public QObject {
    Q_OBJECT

    QTemporaryDir m_documents;
    // The optionals let init build these members anew for each test while the test object itself
    // lives on.
    std::shared_ptr<AppDatabase> m_database;
    std::optional<CorvaneVaultStore> m_vaults;
    std::optional<CardStore> m_cards;
    std::optional<AttachmentStore> m_attachments;
    std::optional<AttachmentStorage> m_storage;
    std::optional<CorvaneCardService> m_service;
    const CorvaneIdentity m_identity = makeIdentity();
    QString m_vaultId;

    // Opens the vault by the current id on each call, so init must have created it first.
    CorvaneVault vault() const { return m_identity.openVault(m_vaultId); }

    VaultExport exporter() {
        return VaultExport(m_identity, *m_vaults, *m_cards, *m_attachments, *m_storage);
    }

    // The first line of the text serves as the title: "Groceries\nmilk" is saved as "Groceries".
    // Without a card id this makes a new card; with one it adds a revision, which carries over the
    // attachments named in `kept`.
    CorvaneCard save(const QString& text, QList<CorvaneAttachmentInput> files = {},
                     std::optional<QString> cardId = std::nullopt, QStringList kept = {}) {
        return runTask(m_service->saveCard(vault(), text.section(u'\n', 0, 0), text,
                                           std::move(files), std::move(cardId), std::move(kept)));
    }

    // A revision as another device wrote it, sealed for `sealedAs` (another number: it does not
    // open).
    void saveForeign(const QString& cardId, qint64 revision, const QString& text, qint64 sealedAs) {
        const QByteArray payload = CorvaneCardCodec::encode({text, text, {}});
        // The row goes straight to the card store because the service would save under this test's
        // own device. The row's number and the number used for encryption are separate arguments,
        // so a mismatch can be stored: revision 2 sealed as 5 is listed but cannot be decrypted.
        Card row{cardId,
                 m_vaultId,
                 revision,
                 QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC),
                 QStringLiteral("peer"),
                 QStringLiteral("Phone"),
                 vault().encrypt(cardId, payload, sealedAs)};
        runTask(m_cards->saveRevision(std::move(row)));
    }

private slots:
    void init() {
        static int n = 0;
        // The temporary folder outlives the single test, so the counter keeps databases apart. It
        // is raised here and reused for the storage folder below: the first run gets
        // corvane1.sqlite and docs1.
        m_database = std::make_shared<AppDatabase>(
            m_documents.filePath(QStringLiteral("corvane%1.sqlite").arg(++n)));
        m_vaults.emplace(std::make_shared<MemorySecretStore>());
        m_cards.emplace(m_database);
        m_attachments.emplace(m_database);
        m_storage.emplace(m_documents.filePath(QStringLiteral("docs%1").arg(n)));
        m_service.emplace(*m_attachments, *m_cards, *m_storage, CorvaneDevice{"dev-a", "Laptop"});
        m_vaultId =
            runTask(m_vaults->create(QStringLiteral("Notes"), m_identity.ownerId())).vaultId;
    }
    void cleanup() {
        // Releases in the reverse order of init, so nothing goes before what was built from it:
        // the service before its stores, and the stores before the database.
        m_service.reset();
        m_storage.reset();
        m_attachments.reset();
        m_cards.reset();
        m_vaults.reset();
        m_database.reset();
    }

    void writesCardsHistoryAttachmentsAndIndex() {
        // The length is explicit because the data holds a zero byte, at which a plain C string
        // would end. The index must later report the same 15 bytes.
        const QByteArray photo("\x89PNG picture \x00\xff", 15);
        const CorvaneCard first = save("Groceries\nmilk", {{"My Photo.png", "image/png", photo}});
        // Keeps the photo and adds a note. The kept id comes first in the new revision, which is
        // why the note is read from position 1 below.
        const CorvaneCard newest =
            save("Groceries\nmilk\nbread", {{"notes [v1].txt", "text/plain", "a note"}},
                 first.cardId, first.attachmentIds);
        // Same number as the laptop's second revision, so the card has two versions of revision 2,
        // as when two devices edit apart.
        saveForeign(first.cardId, 2, "Groceries from the phone", 2);
        const CorvaneCard odd = save("a/b: c?");
        saveForeign(odd.cardId, 2, "never opens", 5);
        const CorvaneCard plan = save("Plan\nsteps");

        QTemporaryDir out;
        // Occupies the name the "Plan" card would get, so the export has to move aside to "Plan
        // (2).md".
        writeFile(out.filePath("Plan.md"), "the user's own");
        ExportCounts counts;
        {
            // The block limits the capture to the export; the counts are declared outside it
            // because they are checked later.
            ConsoleCapture console;
            counts = runTask(exporter().write(m_vaultId, out.path()));
            // A revision that does not open is logged and left out, and the export still
            // completes. The card then appears with its readable revision 1.
            QVERIFY(console.lines().contains(
                QStringLiteral("Corvane left out revision %1/2 of vault %2 from device peer: it "
                               "does not open")
                    .arg(odd.cardId, m_vaultId)));
        }

        const QString photoId = first.attachmentIds.at(0);
        const QString noteId = newest.attachmentIds.at(1);
        // The order is by character code: the space in "Plan (2).md" sorts before the dot in
        // "Plan.md", and capitals sort before small letters. Only Groceries has a history folder,
        // since the other cards have one readable revision each.
        QCOMPARE(filesBelow(out.path()),
                 QStringList({"Groceries.md", "Plan (2).md", "Plan.md", "a_b_ c_.md",
                              "attachments/My Photo.png", "attachments/notes [v1].txt",
                              "history/Groceries/Revision 1.md",
                              "history/Groceries/Revision 2 - Phone.md", "index.json"}));
        QCOMPARE(contentOf(out.filePath("Plan.md")), "the user's own");
        // The first line becomes the heading and is not repeated in the body. The image is
        // embedded with "!", the text file is a plain link. Brackets are escaped in the label and
        // percent-encoded in the target, where they could otherwise end the link early.
        QCOMPARE(contentOf(out.filePath("Groceries.md")),
                 "# Groceries\n\nmilk\nbread\n\n"
                 "![My Photo.png](attachments/My%20Photo.png)\n"
                 "[notes \\[v1\\].txt](attachments/notes%20%5Bv1%5D.txt)\n");
        // History files lie two folders down, so their links climb twice. The note is absent
        // because it joined in the next revision.
        QCOMPARE(contentOf(out.filePath("history/Groceries/Revision 1.md")),
                 "# Groceries\n\nmilk\n\n"
                 "![My Photo.png](../../attachments/My%20Photo.png)\n");
        QCOMPARE(contentOf(out.filePath("history/Groceries/Revision 2 - Phone.md")),
                 "# Groceries from the phone\n");
        QCOMPARE(contentOf(out.filePath("a_b_ c_.md")), "# a/b: c?\n");
        QCOMPARE(contentOf(out.filePath("Plan (2).md")), "# Plan\n\nsteps\n");
        QCOMPARE(contentOf(out.filePath("attachments/My Photo.png")), photo);
        QCOMPARE(contentOf(out.filePath("attachments/notes [v1].txt")), "a note");

        // The sum covers attachments, history and index.json as well as the cards, but leaves out
        // the user's own Plan.md, which the export did not write.
        qint64 bytes = 0;
        for (const QString& file : filesBelow(out.path()))
            bytes += file == "Plan.md" ? 0 : QFileInfo(out.filePath(file)).size();
        QCOMPARE(counts.cards, 3);
        // Three for Groceries and one each for the other two cards; the unreadable revision is not
        // counted. The photo counts once though two revisions use it.
        QCOMPARE(counts.revisions, 5);
        QCOMPARE(counts.attachments, 2);
        QCOMPARE(counts.bytes, bytes);

        const QJsonObject index =
            QJsonDocument::fromJson(contentOf(out.filePath("index.json"))).object();
        QCOMPARE(index.keys().size(), 5);
        QCOMPARE(index["vaultId"].toString(), m_vaultId);
        QCOMPARE(index["vaultName"].toString(), "Notes");
        QVERIFY(QDateTime::fromString(index["exportedAt"].toString(), Qt::ISODateWithMs).isValid());
        QJsonObject groceries;
        // Looks the card up by id, so the test does not depend on the order of cards in the index.
        // If it is absent, the object stays empty and the checks below fail.
        for (const auto card : index["cards"].toArray()) {
            if (card.toObject()["cardId"].toString() == first.cardId)
                groceries = card.toObject();
        }
        QCOMPARE(groceries["file"].toString(), "Groceries.md");
        QCOMPARE(groceries["title"].toString(), "Groceries");
        const QJsonArray revisions = groceries["revisions"].toArray();
        QCOMPARE(revisions.size(), 3);
        // Revisions run from newest to oldest: the laptop's 2, the phone's 2, then 1. The first
        // one points to the card's main file, the others into the history folder.
        const QJsonObject latest = revisions[0].toObject();
        QCOMPARE(latest["revision"].toInteger(), 2);
        QCOMPARE(latest["createdAt"].toString(),
                 newest.createdAt.toUTC().toString("yyyy-MM-dd'T'HH:mm:ss'Z'"));
        QCOMPARE(latest["deviceId"].toString(), "dev-a");
        QCOMPARE(latest["deviceName"].toString(), "Laptop");
        QCOMPARE(latest["file"].toString(), "Groceries.md");
        QCOMPARE(latest["attachmentIds"].toArray(), QJsonArray({photoId, noteId}));
        QCOMPARE(revisions[1].toObject()["deviceName"].toString(), "Phone");
        // The 1,700,000,000 seconds set in saveForeign, written in UTC to the second with a
        // closing Z.
        QCOMPARE(revisions[1].toObject()["createdAt"].toString(), "2023-11-14T22:13:20Z");
        QCOMPARE(revisions[1].toObject()["file"].toString(),
                 "history/Groceries/Revision 2 - Phone.md");
        QCOMPARE(revisions[2].toObject()["revision"].toInteger(), 1);
        QCOMPARE(revisions[2].toObject()["file"].toString(), "history/Groceries/Revision 1.md");
        QCOMPARE(revisions[2].toObject()["attachmentIds"].toArray(), QJsonArray({photoId}));
        // Each attachment is listed once, with its original name and the size of its content: 15
        // bytes for the photo, 6 for "a note".
        QCOMPARE(index["attachments"].toArray(),
                 QJsonArray({QJsonObject{{"id", photoId},
                                         {"name", "My Photo.png"},
                                         {"mimeType", "image/png"},
                                         {"size", 15},
                                         {"file", "attachments/My Photo.png"}},
                             QJsonObject{{"id", noteId},
                                         {"name", "notes [v1].txt"},
                                         {"mimeType", "text/plain"},
                                         {"size", 6},
                                         {"file", "attachments/notes [v1].txt"}}}));

        // A second export beside the first replaces nothing.
        QVERIFY(VaultExport::folderHoldsFiles(out.path()));
        // Names from the first run now count as taken, for the history folder and the index as
        // well as for cards and attachments.
        runTask(exporter().write(m_vaultId, out.path()));
        QCOMPARE(contentOf(out.filePath("Groceries.md")).left(13), "# Groceries\n\n");
        QVERIFY(QFile::exists(out.filePath("Groceries (2).md")));
        QVERIFY(QFile::exists(out.filePath("history/Groceries (2)/Revision 1.md")));
        QVERIFY(QFile::exists(out.filePath("attachments/My Photo (2).png")));
        QVERIFY(QFile::exists(out.filePath("index (2).json")));
        QCOMPARE(contentOf(out.filePath("Plan.md")), "the user's own");
    }

    void cancelledExportKeepsWhatItWrote() {
        save("Card\ntext", {{"a.bin", "application/octet-stream", QByteArray(1000, 'x')}});
        QTemporaryDir out;
        auto control = std::make_shared<TransferControl>();
        // Captures the pointer by reference, because a copy held inside the control's own callback
        // would form a cycle and never be freed. That is sound here since runTask returns before
        // `control` leaves scope. Cancelling waits for the first bytes to be reported.
        control->onProgress = [&control](qint64 done, qint64) {
            if (done > 0)
                control->cancel();
        };
        CORVANE_VERIFY_THROWS(runTask(exporter().write(m_vaultId, out.path(), control)),
                              CancelledError, "Cancelled");
        // The attachment stays on disk, and there is no card file or index yet: attachments are
        // written ahead of both.
        QCOMPARE(filesBelow(out.path()), QStringList{"attachments/a.bin"});
    }

    void unknownVault() {
        QTemporaryDir out;
        CORVANE_VERIFY_THROWS(runTask(exporter().write("nope", out.path())), StateError,
                              "Vault not found: nope");
        // The failed export left the folder empty. A folder that does not exist also counts as
        // holding no files.
        QVERIFY(!VaultExport::folderHoldsFiles(out.path()));
        QVERIFY(!VaultExport::folderHoldsFiles(out.filePath("missing")));
    }

    void safeNames_data() {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        const QString md = ".md";
        // The two characters test different limits: the emoji takes two UTF-16 units and four
        // UTF-8 bytes, the kanji one unit and three bytes.
        const QString emoji = QString::fromUtf8("\xf0\x9f\x99\x82");
        const QString kanji = QString::fromUtf8("\xe8\xaa\x9e");
        QTest::newRow("plain") << "Groceries" << md << QStringList() << "Groceries.md";
        QTest::newRow("separators") << "a/b\\c" << md << QStringList() << "a_b_c.md";
        // Slashes turn into underscores, giving ".._.._etc_passwd", and the leading dots are then
        // dropped. The dots further in are harmless without separators and stay.
        QTest::newRow("climbing out")
            << "../../etc/passwd" << md << QStringList() << "_.._etc_passwd.md";
        QTest::newRow("dot dot") << ".." << md << QStringList() << "Untitled.md";
        QTest::newRow("hidden") << ".profile" << md << QStringList() << "profile.md";
        // Windows reserves these device names in any letter case and even before an extension, so
        // they get a leading underscore. Longer names such as COM10 are ordinary and pass
        // unchanged.
        QTest::newRow("CON") << "CON" << md << QStringList() << "_CON.md";
        QTest::newRow("nul with extension") << "nul.txt" << md << QStringList() << "_nul.txt.md";
        QTest::newRow("com1") << "com1" << md << QStringList() << "_com1.md";
        QTest::newRow("LPT9") << "LPT9" << md << QStringList() << "_LPT9.md";
        QTest::newRow("Aux and a space") << "Aux " << md << QStringList() << "_Aux.md";
        QTest::newRow("prn as an attachment") << "prn"
                                              << ".txt" << QStringList() << "_prn.txt";
        QTest::newRow("COM10 is no device") << "COM10" << md << QStringList() << "COM10.md";
        QTest::newRow("CONSOLE is no device") << "CONSOLE" << md << QStringList() << "CONSOLE.md";
        QTest::newRow("refused by Windows")
            << "a:b*c?\"d<e>f|g" << md << QStringList() << "a_b_c__d_e_f_g.md";
        // Control characters become spaces rather than underscores, and the pair \r\n leaves a
        // single space.
        QTest::newRow("control characters")
            << "tab\there\r\nnew\x01line" << md << QStringList() << "tab here new line.md";
        QTest::newRow("emoji") << emoji + " Plan" << md << QStringList() << emoji + " Plan.md";
        // A lone surrogate is not valid text and cannot be encoded as UTF-8, so it is replaced.
        QTest::newRow("half an emoji") << emoji.left(1) + "x" << md << QStringList() << "_x.md";
        QTest::newRow("trailing dots and spaces")
            << "Notes. . " << md << QStringList() << "Notes.md";
        QTest::newRow("leading spaces") << "   Leading" << md << QStringList() << "Leading.md";
        QTest::newRow("empty") << "" << md << QStringList() << "Untitled.md";
        QTest::newRow("blank") << " \t " << md << QStringList() << "Untitled.md";
        // The stem is cut so that the extension still fits: 97 + 3 = 100 units.
        QTest::newRow("long") << QString(300, u'a') << md << QStringList()
                              << QString(97, u'a') + md;
        // Cut between whole emoji: 48 of them make 96 units, 99 with the extension, and one more
        // would reach 101.
        QTest::newRow("long emoji")
            << emoji.repeated(60) << md << QStringList() << emoji.repeated(48) + md;
        // Here the byte limit decides: 84 × 3 + 3 = 255 bytes, though the name has just 87 units.
        QTest::newRow("long in UTF-8")
            << kanji.repeated(200) << md << QStringList() << kanji.repeated(84) + md;
        QTest::newRow("repeat") << "Title" << md << QStringList{"Title.md"} << "Title (2).md";
        QTest::newRow("third") << "Title" << md << QStringList{"Title.md", "Title (2).md"}
                               << "Title (3).md";
        QTest::newRow("case only") << "notes" << md << QStringList{"NOTES.md"} << "notes (2).md";
        // The wanted name spells é as e plus a combining accent, the taken one as a single
        // character. They still collide, and the result uses the composed form.
        QTest::newRow("another normalization") << QString::fromUtf8("Cafe\xcc\x81") << md
                                               << QStringList{QString::fromUtf8("caf\xc3\xa9.md")}
                                               << QString::fromUtf8("Caf\xc3\xa9 (2).md");
        // The number takes its room from the stem: 93 + 4 for " (2)" + 3 for ".md" is again 100.
        QTest::newRow("long repeat")
            << QString(300, u'a') << md << QStringList{QString(97, u'a') + md}
            << QString(93, u'a') + " (2).md";
        QTest::newRow("untitled repeat")
            << "" << md << QStringList{"untitled.md"} << "Untitled (2).md";
        QTest::newRow("extension stays last")
            << "photo"
            << ".JPG" << QStringList{"photo.jpg"} << "photo (2).JPG";
    }
    void safeNames() {
        QFETCH(QString, wanted);
        QFETCH(QString, extension);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        QSet<QString> keys;
        // Taken names are compared by key, not by spelling, so names differing in case or
        // normalization collide. The caller has to pass keys made by fileNameKey.
        for (const QString& name : taken)
            keys.insert(fileNameKey(name));
        const QString name = safeFileName(wanted, extension, keys);
        QCOMPARE(name, expected);
        // Checked for each row besides the exact name: both length limits hold, and the key is
        // still free.
        QVERIFY(name.size() <= maxFileNameLength);
        QVERIFY(name.toUtf8().size() <= maxFileNameBytes);
        QVERIFY(!keys.contains(fileNameKey(name)));
    }

    // Numbering goes on past the names given out and those already there.
    void folderNamesNeverRepeat() {
        FolderFileNames names;
        names.reserve("Plan.md");
        QCOMPARE(names.add("Plan", ".md"), "Plan (2).md");
        // Small letters do not make the name new, so "plan" moves past both Plan.md and "Plan
        // (2).md". A title that itself ends in a number gets a second one.
        QCOMPARE(names.add("plan", ".md"), "plan (3).md");
        QCOMPARE(names.add("Plan (2)", ".md"), "Plan (2) (2).md");
        QCOMPARE(fileNameExtension("photo.JPG"), ".JPG");
        // A leading dot marks a hidden file, not an extension, and a space after the dot rules one
        // out as well. The letter case of a real extension is kept.
        QCOMPARE(fileNameExtension(".bashrc"), "");
        QCOMPARE(fileNameExtension("notes. txt"), "");
    }
};

QTEST_MAIN(TestVaultExport)
#include "test_vault_export.moc"
