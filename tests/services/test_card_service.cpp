/*
 * Runs CorvaneCardService on a real database and attachment folder: saving revisions, sealing
 * attachments, reading histories, watching a vault, and coping with rows that do not open. Rows
 * from other devices are sealed by foreignRevision and put in through m_cards, because saveCard
 * writes under the service's own device. The store and the service share one database, so what one
 * writes the other sees. Each test gets a new database file inside one shared temporary folder.
 */
#include "services/card_codec/corvane_card_codec.h"
#include "services/card_service/corvane_card_service.h"
#include "tests/support/console_capture.h"
#include "tests/support/run_task.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// A key of 32 equal bytes, so another fill gives another key: 7 is the vault's, 8 the wrong one.
Key keyOf(std::uint8_t fill) {
    std::array<std::uint8_t, 32> bytes;
    bytes.fill(fill);
    return Key(bytes);
}

} // namespace

class TestCardService : public QObject {
    Q_OBJECT

    QTemporaryDir m_documents;
    std::shared_ptr<AppDatabase> m_database;
    // Optional so that init can build the store and the service anew for each test and cleanup can
    // drop them.
    std::optional<CardStore> m_cards;
    std::optional<CorvaneCardService> m_service;
    const CorvaneDevice m_device{"me", "Laptop"};
    const CorvaneVault m_vault{"v1", keyOf(7)};

    // A revision as another device would have written it.
    Card foreignRevision(const QString& cardId, qint64 revision, const QString& title) {
        // The seal is made for this card id and revision, so a test that changes the row's
        // revision afterwards gets a row that does not open. The time is the same for all such
        // rows, which leaves the revision number to decide which is newest.
        const auto payload = CorvaneCardCodec::encode({title, title + " text", {}});
        return Card{cardId,
                    "v1",
                    revision,
                    QDateTime::fromSecsSinceEpoch(1'000, Qt::UTC),
                    "peer",
                    "Phone",
                    m_vault.encrypt(cardId, payload, revision)};
    }

private slots:
    void init() {
        // Counts across tests, giving corvane1.sqlite, corvane2.sqlite and so on, so no test finds
        // another's rows.
        static int n = 0;
        m_database = std::make_shared<AppDatabase>(
            m_documents.filePath(QString("corvane%1.sqlite").arg(++n)));
        m_cards.emplace(m_database);
        m_service.emplace(AttachmentStore(m_database), *m_cards,
                          AttachmentStorage(m_documents.path()), m_device);
    }
    void cleanup() {
        // Users go before what they use: the service, then the store, then the database that both
        // were built on.
        m_service.reset();
        m_cards.reset();
        m_database.reset();
    }

    void savesMakeRevisionsOfOneCard() {
        // Without a card id, saveCard starts a new card at revision 1 under a random UUID; the
        // second call below passes the id and so adds revision 2 to the same card.
        const auto first = runTask(m_service->saveCard(m_vault, "Title", "Title\nbody", {}));
        QCOMPARE(first.revision, 1);
        QVERIFY(QUuid::fromString(first.cardId).version() == QUuid::Random);
        QCOMPARE(first.deviceId, m_device.id);
        QCOMPARE(first.deviceName, m_device.name);

        const auto second =
            runTask(m_service->saveCard(m_vault, "New", "New text", {}, first.cardId));
        QCOMPARE(second.revision, 2);

        const auto history = runTask(m_service->getCardHistory(first.cardId, m_vault));
        // The newest comes first, so index 1 is the revision saved first.
        QCOMPARE(history.size(), 2);
        QCOMPARE(history[0].title, "New");
        QCOMPARE(history[1].text, "Title\nbody");
        // Stored times have whole seconds.
        QCOMPARE(history[1].createdAt.toSecsSinceEpoch(), first.createdAt.toSecsSinceEpoch());
        QCOMPARE(history[1].createdAt.time().msec(), 0);
    }

    void attachmentsAreSealedFilesAndRows() {
        // The 17 bytes beyond 3 MiB keep the size off a round block boundary, so a lost last piece
        // would show.
        const QByteArray big(3 * 1024 * 1024 + 17, 'b');
        // The last argument holds ids to carry over. They lead the new card's list, and the new
        // files follow in the order given. These two ids have no stored attachment, and saveCard
        // takes them as they stand.
        const auto card = runTask(m_service->saveCard(
            m_vault, "With files", "With files",
            {{"a.png", "image/png", "png bytes"}, {"big.bin", "application/octet-stream", big}},
            std::nullopt, {"kept-1", "kept-2"}));
        QCOMPARE(card.attachmentIds.size(), 4);
        QCOMPARE(card.attachmentIds.mid(0, 2), QStringList({"kept-1", "kept-2"}));

        const QString png = card.attachmentIds[2];
        QCOMPARE(runTask(m_service->getAttachment(png)), (CorvaneAttachment{"a.png", "image/png"}));
        QCOMPARE(runTask(m_service->readAttachment(png, m_vault)), QByteArray("png bytes"));
        QCOMPARE(runTask(m_service->readAttachment(card.attachmentIds[3], m_vault)), big);

        // On disk only the sealed form: nonce, ciphertext, tag.
        QFile file(m_documents.filePath("Corvane/attachments/" + png + ".bin"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // "png bytes" has 9 bytes; with a nonce of 24 and a tag of 16 the file has 49.
        QCOMPARE(file.size(), 24 + 9 + 16);
        QVERIFY(!file.readAll().contains("png bytes"));

        // The stored payload lists the ids in the same order.
        QCOMPARE(
            runTask(m_service->getCardHistory(card.cardId, m_vault)).constFirst().attachmentIds,
            card.attachmentIds);
    }

    void theNextRevisionFollowsOtherDevices() {
        const auto own = runTask(m_service->saveCard(m_vault, "Mine", "Mine", {}));
        runTask(m_cards->saveRevision(foreignRevision(own.cardId, 5, "Theirs")));
        // The same card id pushed into another vault is another card.
        auto elsewhere = foreignRevision(own.cardId, 40, "Elsewhere");
        // Had revision 40 counted here, the next would be 41. It belongs to v2, so the highest in
        // v1 is the peer's 5 and the next is 6.
        elsewhere.vaultId = "v2";
        runTask(m_cards->saveRevision(elsewhere));
        const auto next = runTask(m_service->saveCard(m_vault, "Again", "Again", {}, own.cardId));
        QCOMPARE(next.revision, 6);
        // Revisions 1, 5 and 6; the one in v2 is not among them.
        QCOMPARE(runTask(m_service->getCardHistory(own.cardId, m_vault)).size(), 3);
    }

    void watchShowsTheNewestRevisionOfEachCard() {
        runTask(m_cards->saveRevision(foreignRevision("b", 3, "B from peer")));
        runTask(m_cards->saveRevision(foreignRevision("a", 1, "A1")));
        runTask(m_cards->saveRevision(foreignRevision("a", 2, "A2")));
        // The spies have to be connected before the event loop runs again, or the first list could
        // be missed. That list comes without any change to the store.
        auto watch = m_service->watchCards(m_vault);
        QSignalSpy delivered(watch.get(), &OpenedCardWatch::delivered);
        QSignalSpy failed(watch.get(), &OpenedCardWatch::failed);
        QTRY_COMPARE(delivered.size(), 1);
        auto cards = delivered.at(0).at(0).value<QList<CorvaneCard>>();
        // Three rows make two cards, "a" being shown by revision 2 alone.
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[0].title, "A2");
        QCOMPARE(cards[1].title, "B from peer");

        // Two devices with revision 3 of one card: the card is shown once.
        auto mine = foreignRevision("b", 3, "B from me");
        mine.deviceId = "me";
        runTask(m_cards->saveRevision(mine));
        // The save by itself brings the second list; nothing asks the watch to look again.
        QTRY_COMPARE(delivered.size(), 2);
        cards = delivered.at(1).at(0).value<QList<CorvaneCard>>();
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[1].revision, 3);
        QCOMPARE(failed.size(), 0);
    }

    void aRowThatDoesNotOpenGivesWayToTheCardsNewestThatDoes() {
        // Stands before the watch so that the lines it logs from its first look onwards are
        // caught.
        ConsoleCapture console;
        auto watch = m_service->watchCards(m_vault);
        QSignalSpy delivered(watch.get(), &OpenedCardWatch::delivered);
        QSignalSpy failed(watch.get(), &OpenedCardWatch::failed);
        // Waits for the list of the still empty vault, so that the watch is known to run before
        // rows are added.
        QTRY_COMPARE(delivered.size(), 1);

        runTask(m_cards->saveRevision(foreignRevision("a", 1, "A1")));
        // Sealed for revision 1, stored as revision 2: bound to the wrong ids.
        auto moved = foreignRevision("a", 1, "Moved");
        moved.revision = 2;
        runTask(m_cards->saveRevision(moved));
        auto junk = foreignRevision("b", 1, "B");
        // Longer than nonce and tag together (24 + 16), so the row is not refused merely for being
        // short.
        junk.encryptedData = QByteArray(60, 'j');
        runTask(m_cards->saveRevision(junk));
        runTask(m_cards->saveRevision(foreignRevision("c", 1, "C1")));
        auto unreadable = foreignRevision("d", 1, "D");
        // Sealed correctly for d/1, so it does open; it is the decoder that fails, as the
        // plaintext is no payload.
        unreadable.encryptedData = m_vault.encrypt(u"d", "secret words", 1);
        runTask(m_cards->saveRevision(unreadable));
        // How many lists the saves bring is left open: the checks look at the latest one and try
        // again until it matches.
        const auto titles = [](const QList<CorvaneCard>& cards) {
            QStringList titles;
            for (const auto& card : cards)
                titles << card.title;
            return titles;
        };
        // "a" shows its newest revision that opens; "b", of which none opens, is left out.
        QTRY_COMPARE(titles(delivered.constLast().at(0).value<QList<CorvaneCard>>()),
                     QStringList({"A1", "C1"}));
        QCOMPARE(titles(runTask(m_service->getNewestCards(m_vault))), QStringList({"A1", "C1"}));
        QCOMPARE(titles(runTask(m_service->getCardHistory("a", m_vault))), QStringList{"A1"});
        // With not one row that opens, the history throws instead of coming back empty.
        QVERIFY_THROWS_EXCEPTION(AuthenticationError,
                                 runTask(m_service->getCardHistory("b", m_vault)));
        // Bad rows are left out without the watch reporting a failure.
        QCOMPARE(failed.size(), 0);
        // Each bad row is logged once, however often it is met.
        QCOMPARE(console.count("Corvane left out revision a/2 of vault v1 from device peer: it "
                               "does not open"),
                 1);
        // Row b/1 was met by the watch, by getNewestCards and by getCardHistory, yet it has one
        // line.
        QCOMPARE(console.lines().filter("revision b/1").size(), 1);
        // The decoder's text is not logged: it may quote the plaintext.
        QCOMPARE(console.count("Corvane left out revision d/1 of vault v1 from device peer: its "
                               "content does not read"),
                 1);

        // A newer good revision hides it.
        runTask(m_cards->saveRevision(foreignRevision("a", 3, "Fine")));
        QTRY_COMPARE(titles(delivered.constLast().at(0).value<QList<CorvaneCard>>()),
                     QStringList({"Fine", "C1"}));
    }

    void aLongHistorySkipsItsOneBadRow() {
        // Long enough to be opened on several threads.
        QList<Card> rows;
        // Revision n stands at index n - 1, so rows[450] below is revision 451.
        for (int revision = 1; revision <= 600; ++revision)
            rows.append(foreignRevision("long", revision, QString::number(revision)));
        // Byte 30 lies behind the 24-byte nonce, in the ciphertext, where one flipped bit is
        // enough to fail the tag.
        rows[450].encryptedData[30] = static_cast<char>(rows[450].encryptedData[30] ^ 1);
        runTask(m_cards->saveRevisionsIfAbsent(rows));
        const auto history = runTask(m_service->getCardHistory("long", m_vault));
        QCOMPARE(history.size(), 599);
        // Newest first, index 0 is revision 600 and index 148 is 452. Since 451 is left out, 450
        // follows at 149; rows opened on several threads must still come back in this order.
        QCOMPARE(history.at(148).revision, 452);
        QCOMPARE(history.at(149).revision, 450);
    }

    void openingNeedsTheRightVault() {
        const auto card = runTask(m_service->saveCard(m_vault, "T", "T", {{"f", "x", "data"}}));
        // The vault id is the same and the key differs, so nothing but the key can cause the
        // failure.
        const CorvaneVault otherKey{"v1", keyOf(8)};
        QVERIFY_THROWS_EXCEPTION(AuthenticationError,
                                 runTask(m_service->getCardHistory(card.cardId, otherKey)));
        QVERIFY_THROWS_EXCEPTION(AuthenticationError, runTask(m_service->readAttachment(
                                                          card.attachmentIds[0], otherKey)));
    }

    void missingAttachments() {
        CORVANE_VERIFY_THROWS(runTask(m_service->readAttachment("nope", m_vault)), StateError,
                              "Attachment metadata not found: nope");
        // Asking for the metadata of an unknown id gives no value, whereas reading its content
        // throws.
        QVERIFY(!runTask(m_service->getAttachment("nope")));

        const auto card = runTask(m_service->saveCard(m_vault, "T", "T", {{"f", "x", "data"}}));
        // The row stays and just the file goes, which must give a different error from an unknown
        // id.
        QVERIFY(QFile::remove(
            m_documents.filePath("Corvane/attachments/" + card.attachmentIds[0] + ".bin")));
        QVERIFY_THROWS_EXCEPTION(
            FileNotFoundError, runTask(m_service->readAttachment(card.attachmentIds[0], m_vault)));
    }
};

QTEST_GUILESS_MAIN(TestCardService)
#include "test_card_service.moc"
