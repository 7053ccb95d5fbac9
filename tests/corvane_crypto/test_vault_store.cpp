/*
 * Exercises CorvaneVaultStore over an in-memory secret store, checking both what its methods
 * return and the exact text left under "corvane.vaults". Calls are coroutines that runTask drives
 * to their result, so the steps of a test run one after another; interleavedWritersLoseNothing is
 * the exception and starts many operations before awaiting one. Tests that seed or inspect the raw
 * text keep their own shared pointer to the secret store beside the vault store. Announcements are
 * counted with QSignalSpy, on the store itself or on the watch it hands out.
 */
#include "common/errors.h"
#include "corvane_crypto/src/vault_store/corvane_vault_store.h"
#include "corvane_crypto/src/vault_store/vault_watch.h"
#include "platform/secret_store/memory_secret_store.h"
#include "tests/support/run_task.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace corvane;
using test::runTask;

namespace {

// Every operation completes a little later, so writers overlap as they would on a real store.
class SlowSecretStore final : public SecretStore {
public:
    // The key is taken by value, so the coroutine frame owns a copy that is still valid after the
    // wait.
    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_await QCoro::sleepFor(delay());
        co_return co_await inner.read(key);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        // The wait comes before the inner write, so the new value stays invisible to other
        // operations until the delay is over.
        co_await QCoro::sleepFor(delay());
        co_await inner.write(key, value);
    }
    QCoro::Task<void> remove(QString key) override {
        co_await QCoro::sleepFor(delay());
        co_await inner.remove(key);
    }

    MemorySecretStore inner;

private:
    // Gives 0, 1, 2, 0, ... milliseconds. Reads, writes and removes share the counter, so a later
    // call can finish before an earlier one unless the caller puts them in order.
    std::chrono::milliseconds delay() { return std::chrono::milliseconds(m_calls++ % 3); }
    int m_calls = 0;
};

QStringList names(const QList<CorvaneVaultInfo>& vaults) {
    QStringList result;
    for (const auto& vault : vaults)
        result << vault.name;
    return result;
}

} // namespace

class TestVaultStore : public QObject {
    Q_OBJECT

private slots:
    void createSaveAndOrder() {
        auto secrets = std::make_shared<MemorySecretStore>();
        CorvaneVaultStore store(secrets);
        // A key that was never written loads as an empty list, not as a failure.
        QVERIFY(runTask(store.loadAll()).isEmpty());

        // The surrounding spaces are cut before the name is stored, so the returned value and the
        // registry text below both hold "Personal".
        const auto personal = runTask(store.create("  Personal ", "owner"));
        QCOMPARE(personal.name, QStringLiteral("Personal"));
        QCOMPARE(personal.ownerId, QStringLiteral("owner"));
        // Ids are generated, so only the length is checked here, and the expected text below is
        // built from the returned ids.
        QCOMPARE(personal.vaultId.size(), 36);
        const auto work = runTask(store.create("Work", "owner"));

        // Exact stored form: a compact array, members in this order.
        QCOMPARE(secrets->entries().value("corvane.vaults"),
                 QStringLiteral(R"([{"vaultId":"%1","ownerId":"owner","name":"Personal"},)"
                                R"({"vaultId":"%2","ownerId":"owner","name":"Work"}])")
                     .arg(personal.vaultId, work.vaultId));

        runTask(store.save({personal.vaultId, "owner", "Renamed"})); // replaced in place
        runTask(store.save({"from-peer", "owner", "Über"}));         // appended
        // The list is read back from the stored text, so "Über" also shows that non-ASCII names
        // survive the trip through JSON.
        QCOMPARE(names(runTask(store.loadAll())), (QStringList{"Renamed", "Work", "Über"}));
    }

    void badNameStoresNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow("blank") << " \t "
                               << "must not be empty";
        // One character over the limit; the end of the test body checks that exactly 1000 are
        // accepted.
        QTest::newRow("too long") << QString(1001, u'n') << "must be at most 1000 characters long";
    }
    void badNameStoresNothing() {
        QFETCH(QString, name);
        QFETCH(QString, error);
        auto secrets = std::make_shared<MemorySecretStore>();
        CorvaneVaultStore store(secrets);
        // Gives the registry real content first, so the comparison after the failure would notice
        // a lost or rewritten entry.
        runTask(store.create("Kept", "owner"));
        const QString before = secrets->entries().value("corvane.vaults");
        CORVANE_VERIFY_THROWS(runTask(store.create(name, "owner")), ArgumentError, error);
        QCOMPARE(secrets->entries().value("corvane.vaults"), before);
        QCOMPARE(runTask(store.create(QString(1000, u'n'), "owner")).name.size(), 1000);
    }

    void saveAllIsOneWrite() {
        auto secrets = std::make_shared<MemorySecretStore>();
        CorvaneVaultStore store(secrets);
        const auto kept = runTask(store.create("Kept", "owner"));
        // Attached after the create above, so that only announcements from saveAll are counted.
        QSignalSpy written(&store, &CorvaneVaultStore::changed);
        QList<CorvaneVaultInfo> received{{kept.vaultId, "owner", "Renamed"}};
        for (int i = 0; i < 100; ++i)
            received.append({QStringLiteral("id-%1").arg(i), "owner", "N"});
        received.append(received.constLast()); // the same entry twice changes it once
        // 102 entries go in: one rename, 100 new ids and a repeat of id-99. The repeat changes
        // nothing, so 101 are counted, and the list also ends at 101, the kept vault plus 100.
        QCOMPARE(runTask(store.saveAll(received)), 101);
        QCOMPARE(written.size(), 1);
        QCOMPARE(runTask(store.loadAll()).size(), 101);
        QCOMPARE(runTask(store.loadAll()).constFirst().name, QString("Renamed"));
        // Nothing new: nothing written, nothing announced.
        QCOMPARE(runTask(store.saveAll(received)), 0);
        QCOMPARE(written.size(), 1);
    }

    void unreadableRegistry_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("message");
        QTest::newRow("object") << R"({"vaultId":"a"})"
                                << "Invalid Corvane vault registry";
        // An empty message means the error text is not compared, since it comes from the JSON
        // parser; the test then asks only for some failure.
        QTest::newRow("not json") << "[{"
                                  << "";
        QTest::newRow("element not object") << R"(["a"])"
                                            << "Invalid Corvane vault entry: not an object";
        QTest::newRow("name not string")
            << R"([{"vaultId":"a","ownerId":"o","name":1}])"
            << R"(Invalid Corvane vault entry: "name" is not a string)";
    }
    void unreadableRegistry() {
        QFETCH(QString, stored);
        QFETCH(QString, message);
        auto secrets = std::make_shared<MemorySecretStore>();
        runTask(secrets->write("corvane.vaults", stored));
        CorvaneVaultStore store(secrets);
        // The braced list is evaluated in full before the loop body runs, so load, save and create
        // have all been tried by the first check. The two writers must fail just as loading does.
        for (const auto& failure :
             {test::failureOf([&] { runTask(store.loadAll()); }), test::failureOf([&] {
                  runTask(store.save({"b", "o", "B"}));
              }),
              test::failureOf([&] { runTask(store.create("C", "o")); })}) {
            QVERIFY(!failure.isEmpty());
            if (!message.isEmpty())
                QCOMPARE(failure, message);
        }
        // A writer that took unreadable text for an empty list would replace it here and lose
        // whatever it held.
        QCOMPARE(secrets->entries().value("corvane.vaults"), stored); // left untouched
    }

    void extraMembersAreIgnoredAndEmptyTextIsEmpty() {
        auto secrets = std::make_shared<MemorySecretStore>();
        CorvaneVaultStore store(secrets);
        runTask(secrets->write("corvane.vaults", ""));
        QVERIFY(runTask(store.loadAll()).isEmpty());
        // Written past the vault store, after it has already loaded once. The next loadAll must
        // see this text, so an earlier result may not be reused.
        runTask(secrets->write("corvane.vaults",
                               R"([{"name":"N","extra":true,"ownerId":"o","vaultId":"v"}])"));
        // Members are matched by name: the stored order is name, extra, ownerId, vaultId, and the
        // result still has each value in its place.
        QCOMPARE(runTask(store.loadAll()), (QList<CorvaneVaultInfo>{{"v", "o", "N"}}));
    }

    void watchDeliversCurrentThenChanges() {
        CorvaneVaultStore store(std::make_shared<MemorySecretStore>());
        auto watch = store.watchAll();
        // The first delivery must come later, from the event loop. One sent inside watchAll would
        // be over before this spy is attached.
        QSignalSpy delivered(watch.get(), &VaultWatch::delivered);
        QTRY_COMPARE(delivered.size(), 1);
        QVERIFY(delivered[0][0].value<QList<CorvaneVaultInfo>>().isEmpty());

        runTask(store.create("A", "o"));
        runTask(store.create("B", "o"));
        // One delivery for the empty start and one for each create makes three, so index 2 holds
        // the list with both vaults.
        QTRY_COMPARE(delivered.size(), 3);
        QCOMPARE(names(delivered[2][0].value<QList<CorvaneVaultInfo>>()), (QStringList{"A", "B"}));

        runTask(store.removeAll());
        QTRY_COMPARE(delivered.size(), 4);
        QVERIFY(delivered[3][0].value<QList<CorvaneVaultInfo>>().isEmpty());
        QVERIFY(runTask(store.loadAll()).isEmpty());

        store.closeChanges();
        runTask(store.create("C", "o"));
        // A fixed wait, because QTRY_COMPARE would succeed at once on a count that is already 4
        // and would miss a late delivery.
        QTest::qWait(20);
        QCOMPARE(delivered.size(), 4);
    }

    void watchReportsUnreadableRegistry() {
        auto secrets = std::make_shared<MemorySecretStore>();
        // Valid JSON, but an object where an array is expected. The watch has no caller to throw
        // to, so the error arrives through its failed signal.
        runTask(secrets->write("corvane.vaults", "{}"));
        CorvaneVaultStore store(secrets);
        auto watch = store.watchAll();
        QSignalSpy failed(watch.get(), &VaultWatch::failed);
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed[0][0].toString(), QStringLiteral("Invalid Corvane vault registry"));
    }

    void interleavedWritersLoseNothing() {
        auto secrets = std::make_shared<SlowSecretStore>();
        CorvaneVaultStore store(secrets);
        // The store is a parameter and not a capture: parameters live in the coroutine frame,
        // while captures live in the lambda object.
        auto all = [](CorvaneVaultStore& s) -> QCoro::Task<void> {
            std::vector<QCoro::Task<void>> saves;
            std::vector<QCoro::Task<CorvaneVaultInfo>> creates;
            // A QCoro task starts running when it is called, so all 16 writers are under way
            // before the first one is awaited.
            for (int i = 0; i < 8; ++i) {
                saves.push_back(
                    s.save({QStringLiteral("peer-%1").arg(i), "o", QStringLiteral("P%1").arg(i)}));
                creates.push_back(s.create(QStringLiteral("C%1").arg(i), "o"));
            }
            // All saves are awaited before the creates, yet the list below alternates between
            // them: the order of the calls decides, not the order of awaiting.
            for (auto& save : saves)
                co_await std::move(save);
            for (auto& create : creates)
                co_await std::move(create);
        };
        runTask(all(store));
        const auto vaults = runTask(store.loadAll());
        // Eight saves and eight creates. If two writers read the same list before either wrote,
        // the second write would drop the entry of the first and the count would fall below 16.
        QCOMPARE(vaults.size(), 16);
        // Arrival order is kept: the writers ran one after another in the order they were called.
        QCOMPARE(names(vaults).mid(0, 4), (QStringList{"P0", "C0", "P1", "C1"}));
    }
};

QTEST_GUILESS_MAIN(TestVaultStore)
#include "test_vault_store.moc"
