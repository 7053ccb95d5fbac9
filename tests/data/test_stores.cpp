/*
 * Tests CardStore and AttachmentStore together on a real SQLite file: revision numbering, the
 * order of listings, inserts that skip existing rows, and the watch that delivers a vault's cards.
 * init gives each test a new database file and new stores, so the exact counts and orders hold.
 * Most card checks save rows built by card() and compare the results as short strings made by
 * keys().
 */
#include "data/database/app_database.h"
#include "data/stores/attachment_store.h"
#include "data/stores/card_store.h"
#include "tests/support/run_task.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <SQLiteCpp/Exception.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// The time, device name and data are derived from the arguments, so comparing whole cards also
// catches columns mixed up between rows. Revision 3 of "a" from "other" gets second 1'700'000'003,
// "Device other" and "sealed a3".
Card card(const QString& cardId, qint64 revision, const QString& deviceId,
          const QString& vaultId = QStringLiteral("v1")) {
    return Card{cardId,
                vaultId,
                revision,
                QDateTime::fromSecsSinceEpoch(1'700'000'000 + revision, Qt::UTC),
                deviceId,
                QStringLiteral("Device ") + deviceId,
                QByteArray("sealed ") + cardId.toUtf8() + QByteArray::number(revision)};
}

// "card/revision/device" per row, to compare orders at a glance.
QStringList keys(const QList<Card>& rows) {
    QStringList keys;
    for (const auto& row : rows)
        keys << QStringLiteral("%1/%2/%3").arg(row.cardId).arg(row.revision).arg(row.deviceId);
    return keys;
}

} // namespace

class TestStores : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::shared_ptr<AppDatabase> m_database;
    // Optional because the stores need a database when they are built, and init creates that anew
    // for each test.
    std::optional<CardStore> m_cards;
    std::optional<AttachmentStore> m_attachments;

    void save(const QList<Card>& rows) {
        for (const auto& row : rows)
            runTask(m_cards->saveRevision(row));
    }

private slots:
    void init() {
        static int n = 0;
        // The static counter gives db1.sqlite, db2.sqlite and so on, so no test opens the file of
        // another.
        m_database = std::make_shared<AppDatabase>(m_dir.filePath(QString("db%1.sqlite").arg(++n)));
        m_cards.emplace(m_database);
        m_attachments.emplace(m_database);
    }
    // The stores go first, so neither of them outlives the test's own hold on the database.
    void cleanup() {
        m_cards.reset();
        m_attachments.reset();
        m_database.reset();
    }

    void revisionsCountOverEveryDevice() {
        QCOMPARE(runTask(m_cards->getNextRevision("a", "v1")), 1);
        QVERIFY(!runTask(m_cards->getLatestRevision("a", "v1")));
        // The same card id in another vault is another card.
        save({card("a", 1, "me"), card("a", 2, "me"), card("a", 3, "other"), card("b", 7, "me"),
              card("a", 9, "peer", "v2")});
        // The highest revision of "a" in "v1" is 3, from another device, so the next is 4. Neither
        // b/7 nor the 9 in "v2" counts here; in "v2" the same card continues at 10.
        QCOMPARE(runTask(m_cards->getNextRevision("a", "v1")), 4);
        QCOMPARE(runTask(m_cards->getNextRevision("a", "v2")), 10);
        QCOMPARE(runTask(m_cards->getLatestRevision("a", "v1")), card("a", 3, "other"));
        QVERIFY(runTask(m_cards->revisionExists("a", "other", 3)));
        QVERIFY(!runTask(m_cards->revisionExists("a", "me", 3)));
    }

    void nextRevisionNeverOverflows() {
        // Stored before received numbers were checked: a clear failure, not a wrapped sum.
        constexpr qint64 highest = CardStore::highestRevision;
        Card nextToTop = card("a", 1, "peer");
        // Set after card() has run, so createdAt stays at 1'700'000'001 and is not computed from
        // the highest number.
        nextToTop.revision = highest - 1;
        Card top = card("b", 1, "peer");
        top.revision = highest;
        save({nextToTop, top});
        // The highest number itself may still be handed out: highest - 1 is followed by highest,
        // and only a card already there has no successor.
        QCOMPARE(runTask(m_cards->getNextRevision("a", "v1")), highest);
        CORVANE_VERIFY_THROWS(runTask(m_cards->getNextRevision("b", "v1")), StateError,
                              "Card b has no revision number left");
    }

    void listingsAreOrdered() {
        save({card("b", 1, "me"), card("a", 1, "me"), card("a", 2, "zed"), card("a", 2, "alf"),
              card("c", 1, "me", "v2"), card("a", 3, "me", "v1"), card("a", 4, "me", "v2")});
        // Ordered by card id, then revision downwards, then device id. "zed" was saved before
        // "alf", so a/2/alf coming first shows sorting and not insertion order.
        QCOMPARE(keys(runTask(m_cards->getVaultRevisions("v1"))),
                 QStringList({"a/3/me", "a/2/alf", "a/2/zed", "a/1/me", "b/1/me"}));
        QCOMPARE(keys(runTask(m_cards->getRevisions("a", "v1"))),
                 QStringList({"a/3/me", "a/2/alf", "a/2/zed", "a/1/me"}));
        QCOMPARE(keys(runTask(m_cards->getVaultRevisions("v2"))),
                 QStringList({"a/4/me", "c/1/me"}));

        // The newest row of each card; equal revisions from two devices: the first device id.
        save({card("d", 5, "zed"), card("d", 5, "alf"), card("d", 4, "alf")});
        // Card "d" has two rows at revision 5 and one at 4; the tie goes to "alf", although "zed"
        // was saved first.
        QCOMPARE(keys(runTask(m_cards->getVaultLatestRevisions("v1"))),
                 QStringList({"a/3/me", "b/1/me", "d/5/alf"}));
        const auto latest = runTask(m_cards->getVaultLatestRevisions("v1"));
        // Compares the whole card, so the data and device name must come from the chosen row as
        // well.
        QCOMPARE(latest.constLast(), card("d", 5, "alf"));
        QVERIFY(runTask(m_cards->getVaultLatestRevisions("none")).isEmpty());
    }

    void aStoredRevisionIsNotStoredTwice() {
        const auto row = card("a", 1, "me");
        runTask(m_cards->saveRevision(row));
        // The plain save runs into the primary key of card, revision and device and throws, while
        // saveRevisionIfAbsent below reports the same clash as false.
        QVERIFY_THROWS_EXCEPTION(SQLite::Exception, runTask(m_cards->saveRevision(row)));

        auto changed = row;
        // Different bytes under the same key, so an overwrite would be visible in the final
        // comparison.
        changed.encryptedData = "other bytes";
        QVERIFY(!runTask(m_cards->saveRevisionIfAbsent(changed)));
        QCOMPARE(runTask(m_cards->getRevisions("a", "v1")), QList<Card>{row});
    }

    void overlappingInsertsOfOneRevisionBothSucceed() {
        const auto row = card("a", 1, "peer");
        // Both inserts are started before either is awaited. Looking first and inserting
        // afterwards could let both find nothing, and one would then fail on the key.
        auto first = m_cards->saveRevisionIfAbsent(row);
        auto second = m_cards->saveRevisionIfAbsent(row);
        const bool firstInserted = runTask(std::move(first));
        const bool secondInserted = runTask(std::move(second));
        // Exactly one of them may report an insert; which one is left open.
        QVERIFY(firstInserted != secondInserted);
        QCOMPARE(runTask(m_cards->getRevisions("a", "v1")).size(), 1);
    }

    void aBatchSkipsWhatExists() {
        save({card("a", 1, "peer")});
        const int inserted =
            runTask(m_cards->saveRevisionsIfAbsent({card("a", 1, "peer"), card("a", 2, "peer"),
                                                    card("b", 1, "peer"), card("a", 2, "peer")}));
        // Of the four rows a/1 is already stored and the second a/2 repeats one from the same
        // batch, which leaves a/2 and b/1.
        QCOMPARE(inserted, 2);
        QCOMPARE(keys(runTask(m_cards->getVaultRevisions("v1"))),
                 QStringList({"a/2/peer", "a/1/peer", "b/1/peer"}));
    }

    void watchDeliversNowAndAfterChanges() {
        save({card("a", 1, "me")});
        auto watch = m_cards->watchCards("v1");
        QSignalSpy delivered(watch.get(), &CardWatch::delivered);
        QTRY_COMPARE(delivered.size(), 1);
        QCOMPARE(keys(delivered.at(0).at(0).value<QList<Card>>()), QStringList({"a/1/me"}));

        runTask(m_cards->saveRevision(card("a", 2, "me")));
        QTRY_COMPARE(delivered.size(), 2);
        QCOMPARE(keys(delivered.at(1).at(0).value<QList<Card>>()),
                 QStringList({"a/2/me", "a/1/me"}));

        // After a burst of writes the last delivery holds every row.
        std::vector<QCoro::Task<>> burst;
        // Revisions 3 to 22 add 20 rows to the two already there, hence 22 below.
        for (int revision = 3; revision <= 22; ++revision)
            burst.push_back(m_cards->saveRevision(card("a", revision, "me")));
        for (auto& write : burst)
            runTask(std::move(write));
        // Deliveries may be fewer than writes, so only the latest is examined, and it is fetched
        // again on each retry.
        QTRY_COMPARE(delivered.constLast().at(0).value<QList<Card>>().size(), 22);

        runTask(m_cards->clearAll());
        QTRY_VERIFY(delivered.constLast().at(0).value<QList<Card>>().isEmpty());
    }

    void attachmentRows() {
        const Attachment photo{"p", "v1", "photo.png", "image/png", 1234};
        const Attachment notes{"n", "v1", "notes.txt", "application/octet-stream", 0};
        const Attachment other{"o", "v2", "other", "application/octet-stream", 1};
        for (const auto& row : {photo, notes, other})
            runTask(m_attachments->saveAttachment(row));
        QVERIFY_THROWS_EXCEPTION(SQLite::Exception, runTask(m_attachments->saveAttachment(photo)));

        QCOMPARE(runTask(m_attachments->getAttachment("p")), photo);
        QVERIFY(!runTask(m_attachments->getAttachment("missing")));
        auto vault = runTask(m_attachments->getVaultAttachments("v1"));
        // Sorted here because the test does not rely on the order in which the store returns
        // attachments.
        std::sort(vault.begin(), vault.end(),
                  [](const auto& a, const auto& b) { return a.attachmentId < b.attachmentId; });
        QCOMPARE(vault, QList<Attachment>({notes, photo}));

        runTask(m_attachments->clearAll());
        QVERIFY(runTask(m_attachments->getVaultAttachments("v1")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStores)
#include "test_stores.moc"
