/*
 * An owner identity is followed from its recovery phrase to the secret store and back, and then to
 * the vaults it opens. Restoring and opening vaults work without the store, while saving and
 * loading need initialize first. A vault seals and opens boxes with keys that depend on the
 * identity and the vault id, so the tests compare vaults opened separately.
 */
#include "common/errors.h"
#include "corvane_crypto/src/identity/corvane_crypto.h"
#include "platform/secret_store/memory_secret_store.h"
#include "tests/support/run_task.h"

#include <QtTest>

using namespace corvane;
using test::runTask;

namespace {

const QString phrase =
    QStringLiteral("legal winner thank year wave sausage worth useful legal winner thank yellow");

} // namespace

class TestIdentity : public QObject {
    Q_OBJECT

private slots:
    void storageNeedsInitialize() {
        // Leaving out initialize is the point here: the storage calls must throw rather than
        // report that no identity exists.
        CorvaneCrypto crypto(std::make_shared<MemorySecretStore>());
        CORVANE_VERIFY_THROWS(runTask(crypto.hasIdentity()), StateError,
                              "CorvaneCrypto has not been initialized.");
        CORVANE_VERIFY_THROWS(runTask(crypto.load()), StateError,
                              "CorvaneCrypto has not been initialized.");
    }

    void saveLoadRemove() {
        auto store = std::make_shared<MemorySecretStore>();
        CorvaneCrypto crypto(store);
        runTask(crypto.initialize());
        QVERIFY(!runTask(crypto.hasIdentity()));
        CORVANE_VERIFY_THROWS(runTask(crypto.load()), StateError, "Corvane identity not found");

        const auto identity = runTask(CorvaneCrypto::restore(phrase));
        runTask(crypto.saveIdentity(identity));
        QCOMPARE(store->entries().value("corvane.owner_id"), identity.ownerId());
        // The root key is stored as 64 lower-case hex digits. A change of this form would make
        // stored identities unreadable.
        QCOMPARE(
            store->entries().value("corvane.root_key"),
            QStringLiteral("1d92d14812a0188c24e01a391968f01bfd7c807040fffba6464f62fab7ce12a9"));
        QCOMPARE(store->entries().size(), 2); // the phrase and seeds are never stored
        QVERIFY(runTask(crypto.hasIdentity()));

        const auto loaded = runTask(crypto.load());
        QCOMPARE(loaded.ownerId(), identity.ownerId());
        QVERIFY(loaded.rootKey() == identity.rootKey());

        runTask(crypto.removeIdentity());
        QVERIFY(!runTask(crypto.hasIdentity()));
        QVERIFY(store->entries().isEmpty());
        runTask(crypto.removeIdentity()); // removing again is no failure
    }

    void halfAnIdentityIsNone() {
        auto store = std::make_shared<MemorySecretStore>();
        CorvaneCrypto crypto(store);
        runTask(crypto.initialize());
        // An identity needs both entries. With the owner id alone, hasIdentity says no and load
        // reports it as not found instead of returning half of it.
        runTask(store->write("corvane.owner_id", "abc"));
        QVERIFY(!runTask(crypto.hasIdentity()));
        CORVANE_VERIFY_THROWS(runTask(crypto.load()), StateError, "Corvane identity not found");
        // Now both entries exist, so load gets as far as decoding. The text has eight characters,
        // an even number, so it passes the length check and fails on its digits.
        runTask(store->write("corvane.root_key", "not hex!"));
        CORVANE_VERIFY_THROWS(runTask(crypto.load()), FormatError, "Invalid hex string");
    }

    void openVault() {
        const auto identity = runTask(CorvaneCrypto::restore(phrase));
        CORVANE_VERIFY_THROWS(identity.openVault(QString()), ArgumentError, "must not be empty");
        const auto vault = identity.openVault("vault-1");
        // Opened a second time, the vault must read what the first one sealed: its keys follow
        // from the identity and the id, not from state kept in the vault object.
        const auto again = identity.openVault("vault-1");
        const QByteArray box = vault.encrypt(u"card", "hello", 1);
        QCOMPARE(again.decrypt(u"card", box, 1), QByteArray("hello"));
        QVERIFY_THROWS_EXCEPTION(AuthenticationError,
                                 identity.openVault("vault-2").decrypt(u"card", box, 1));
        CORVANE_VERIFY_THROWS(vault.encrypt(u"", "x", 1), ArgumentError, "must not be empty");
    }

    void attachmentsSealOffTheEventLoop() {
        // The restored identity is a temporary that ends with this statement, so the vault has to
        // work without it.
        const auto vault = runTask(CorvaneCrypto::restore(phrase)).openVault("vault-1");
        const QByteArray data(1 << 20, 'a');
        const QByteArray box = runTask(vault.encryptAttachment("att", data));
        // A box is 40 bytes longer than its data whatever the size: 1048576 bytes give 1048616.
        QCOMPARE(box.size(), data.size() + 40);
        QCOMPARE(runTask(vault.decryptAttachment("att", box)), data);
        // The attachment id is bound into the box, and the failure must travel through the task to
        // whoever waits for it.
        QVERIFY_THROWS_EXCEPTION(AuthenticationError,
                                 runTask(vault.decryptAttachment("other", box)));
        CORVANE_VERIFY_THROWS(runTask(vault.encryptAttachment("", data)), ArgumentError,
                              "must not be empty");
    }
};

QTEST_GUILESS_MAIN(TestIdentity)
#include "test_identity.moc"
