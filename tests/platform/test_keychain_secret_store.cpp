/*
 * Runs a KeychainSecretStore against the session's real keychain service, driving each of its
 * tasks to the end with runTask before the next begins, and skips the whole class when that
 * service cannot be reached. Both tests share one entry, corvane.vaults under CorvaneTest. Each
 * leaves it absent, which update relies on because it starts appending without clearing the entry.
 */
#include "platform/secret_store/keychain_secret_store.h"
#include "tests/support/run_task.h"

#include <QtTest>

using namespace corvane;
using test::runTask;

class TestKeychainSecretStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!runTask(KeychainSecretStore(QStringLiteral("CorvaneTest")).isReachable()))
            QSKIP("no Secret Service on the session bus");
    }

    void roundTrip() {
        KeychainSecretStore store(QStringLiteral("CorvaneTest"));
        // A run that was cut short may have left the entry behind.
        runTask(store.remove("corvane.vaults"));
        QVERIFY(!runTask(store.read("corvane.vaults")).has_value());
        const QString large(5000, u'v'); // beyond what some platform stores hold per entry
        runTask(store.write("corvane.vaults", large));
        QCOMPARE(runTask(store.read("corvane.vaults")), std::optional(large));
        runTask(store.write("corvane.vaults", "[]"));
        QCOMPARE(runTask(store.read("corvane.vaults")), std::optional<QString>("[]"));
        runTask(store.remove("corvane.vaults"));
        runTask(store.remove("corvane.vaults")); // absent: no failure
        QVERIFY(!runTask(store.read("corvane.vaults")).has_value());
    }

    void update() {
        KeychainSecretStore store(QStringLiteral("CorvaneTest"));
        // An absent value counts as empty, so the first update stores "x" and the second, which
        // must be given what the first wrote, stores "xx".
        auto append = [](std::optional<QString> value) {
            return std::optional(value.value_or(QString()) + u'x');
        };
        runTask(store.update("corvane.vaults", append));
        runTask(store.update("corvane.vaults", append));
        QCOMPARE(runTask(store.read("corvane.vaults")), std::optional<QString>("xx"));
        // Returning no value removes the entry; it does not store an empty string.
        runTask(
            store.update("corvane.vaults", [](std::optional<QString>) { return std::nullopt; }));
        QVERIFY(!runTask(store.read("corvane.vaults")).has_value());
    }
};

QTEST_GUILESS_MAIN(TestKeychainSecretStore)
#include "test_keychain_secret_store.moc"
