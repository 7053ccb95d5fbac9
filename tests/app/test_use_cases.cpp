/*
 * Tests storing an identity, refusing card drafts and saving cards. The identity slots write
 * through storeIdentity and read back through a separate CorvaneCrypto on the same store. The
 * draft table checks refusal texts without a runtime, while the last slot takes one runtime from
 * vault creation through two saves to disposal. No slot leaves state for another.
 */
#include "app/use_cases/card_editing.h"
#include "app/use_cases/identity_setup.h"
#include "tests/app/runtime_node.h"

#include <QtTest>

using namespace corvane;
using namespace corvane::test;

class TestUseCases : public QObject {
    Q_OBJECT

private slots:
    void storedIdentityIsNeverReplaced() {
        const auto store = std::make_shared<MemorySecretStore>();
        const auto first = runTask(storeIdentity(store, ownerPhrase));
        CORVANE_VERIFY_THROWS(runTask(storeIdentity(store, otherOwnerPhrase)), StateError,
                              "A Corvane identity already exists on this device; remove it first");
        // A new object over the same store loads the first phrase's owner id, so the refused call
        // overwrote nothing.
        CorvaneCrypto crypto(store);
        runTask(crypto.initialize());
        QCOMPARE(runTask(crypto.load()).ownerId(), first.ownerId());
    }

    void invalidPhraseStoresNothing() {
        const auto store = std::make_shared<MemorySecretStore>();
        QVERIFY_THROWS_EXCEPTION(CorvaneError,
                                 runTask(storeIdentity(store, QStringLiteral("abandon about"))));
        CorvaneCrypto crypto(store);
        runTask(crypto.initialize());
        QVERIFY(!runTask(crypto.hasIdentity()));
    }

    void draftRefusal_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("revision");
        QTest::addColumn<bool>("added");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("refusal");
        const QString noContent = QStringLiteral("Please enter some content.");
        const QString nothing = QStringLiteral("Please enter some content or add an attachment.");
        // An empty refusal means the draft is accepted. A new card needs visible text even when it
        // brings a file; a revision passes with text, a new file or a kept one.
        QTest::newRow("card") << " a " << false << false << false << QString();
        QTest::newRow("card of blanks") << " \n\t" << false << false << false << noContent;
        QTest::newRow("card of a file alone") << "" << false << true << false << noContent;
        QTest::newRow("revision") << "a" << true << false << false << QString();
        QTest::newRow("revision of a new file") << "" << true << true << false << QString();
        QTest::newRow("revision of a kept file") << " " << true << false << true << QString();
        QTest::newRow("empty revision") << " " << true << false << false << nothing;
    }

    void draftRefusal() {
        QFETCH(QString, text);
        QFETCH(bool, revision);
        QFETCH(bool, added);
        QFETCH(bool, kept);
        QFETCH(QString, refusal);
        CardDraft draft{text, {}, std::nullopt, {}};
        if (revision)
            draft.cardId = QStringLiteral("card");
        if (added)
            draft.added << CorvaneAttachmentInput{"a.txt", "text/plain", "a"};
        if (kept)
            draft.keptAttachmentIds << QStringLiteral("attachment");
        // The qualifier is needed because the slot of the same name hides the free function. An
        // absent refusal becomes an empty string, to match the table.
        QCOMPARE(corvane::draftRefusal(draft).value_or(QString()), refusal);
    }

    void savedCardsAreTitledByTheirText() {
        RuntimeNode node(1, ownerPhrase, "A");
        const auto runtime = node.create();
        const auto info = runTask(runtime->createVault(QStringLiteral("Notes")));
        const CorvaneVault vault = runtime->identity().openVault(info.vaultId);
        const CardEditing cards(runtime);

        // Outer blanks go but inner ones stay in the text, while the title is the first line
        // trimmed again: "Milk " becomes "Milk".
        const auto card = runTask(cards.save(vault, {" \n Milk \nEggs\n ", {}, std::nullopt, {}}));
        QCOMPARE(card.text, QStringLiteral("Milk \nEggs"));
        QCOMPARE(card.title, QStringLiteral("Milk"));

        // The card id makes this a revision, so blank text is accepted and titled "Untitled".
        CardDraft fileOnly{"  ", {{"a.txt", "text/plain", "a"}}, card.cardId, {}};
        const auto revision = runTask(cards.save(vault, std::move(fileOnly)));
        QCOMPARE(revision.cardId, card.cardId);
        QCOMPARE(revision.title, QStringLiteral("Untitled"));
        QCOMPARE(revision.attachmentIds.size(), 1);

        runTask(runtime->dispose());
        runTask(runtime->settle());
        // The vault opened earlier is still in hand, yet saving through the disposed runtime
        // throws.
        CORVANE_VERIFY_THROWS(runTask(cards.save(vault, {"a", {}, std::nullopt, {}})), StateError,
                              "CorvaneRuntime has not been initialized.");
    }
};

QTEST_GUILESS_MAIN(TestUseCases)
#include "test_use_cases.moc"
