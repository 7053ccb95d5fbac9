/*
 * A device gets an id once and keeps it, and these tests follow that id through secret stores in
 * memory and on disk. The manager reads and writes the store and asks the device info for a name;
 * both are shared pointers, so a test can inspect the entries or change the reported name behind
 * the manager's back. Loading gives an empty optional until creating has stored an id, and
 * creating again returns the stored one.
 */
#include "corvane_crypto/src/device/corvane_device_manager.h"
#include "platform/secret_store/file_secret_store.h"
#include "platform/secret_store/memory_secret_store.h"
#include "tests/support/fake_device_info.h"
#include "tests/support/run_task.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvane;
using test::runTask;

class TestDeviceManager : public QObject {
    Q_OBJECT

private slots:
    void lifeOfTheDeviceRecord() {
        auto store = std::make_shared<MemorySecretStore>();
        auto info = std::make_shared<test::FakeDeviceInfo>();
        CorvaneDeviceManager manager(store, info);
        QVERIFY(!runTask(manager.load()).has_value());

        const auto first = runTask(manager.create());
        // The pattern is a version 4 UUID in lower case without braces: the third group starts
        // with 4 and the fourth with 8, 9, a or b.
        QVERIFY(QRegularExpression(
                    "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(first.id)
                    .hasMatch());
        QCOMPARE(first.name, QStringLiteral("test-host"));
        QCOMPARE(store->entries().value("corvane.device_id"), first.id);
        QCOMPARE(store->entries().value("corvane.device_name"), QStringLiteral("test-host"));

        // A renamed computer keeps its id; the name follows, the stored name stays as made.
        info->name = QStringLiteral("renamed");
        // A new manager over the same store stands for the next start of the program, so the id
        // can only come from the store. The temporary lives until the end of the full expression
        // and thus until runTask is done with its coroutine.
        const auto second = runTask(CorvaneDeviceManager(store, info).create());
        QCOMPARE(second.id, first.id);
        QCOMPARE(second.name, QStringLiteral("renamed"));
        QCOMPARE(store->entries().value("corvane.device_name"), QStringLiteral("test-host"));
    }

    // Two processes on one new installation: one store file, each with its own store object.
    void twoFirstStartsAtOnceMakeOneId() {
        QTemporaryDir home;
        const auto info = std::make_shared<test::FakeDeviceInfo>();
        CorvaneDeviceManager first(FileSecretStore::inFolder(home.path()), info);
        CorvaneDeviceManager second(FileSecretStore::inFolder(home.path()), info);
        // Both calls are made before either task is waited for, so their steps can overlap.
        // Waiting for the first before calling the second would test an ordinary restart instead.
        auto a = first.create();
        auto b = second.create();
        const QString idA = runTask(std::move(a)).id;
        const QString idB = runTask(std::move(b)).id;
        QCOMPARE(idB, idA);
        QCOMPARE(runTask(first.load())->id, idA);
    }

    void emptyStoredIdIsReplaced() {
        auto store = std::make_shared<MemorySecretStore>();
        // An empty id counts as no id: load gives nothing and create writes a new one. Its 36
        // characters are 32 hex digits and 4 hyphens.
        runTask(store->write("corvane.device_id", ""));
        CorvaneDeviceManager manager(store, std::make_shared<test::FakeDeviceInfo>());
        QVERIFY(!runTask(manager.load()).has_value());
        const auto device = runTask(manager.create());
        QCOMPARE(device.id.size(), 36);
        QCOMPARE(store->entries().value("corvane.device_id"), device.id);
    }

    void defaultName_data() {
        QTest::addColumn<bool>("queryFails");
        QTest::addColumn<QString>("reported");
        QTest::addColumn<QString>("expected");
        QTest::newRow("named") << false << "desk.example.lan"
                               << "desk.example.lan";
        QTest::newRow("empty") << false << ""
                               << "Windows PC";
        QTest::newRow("query fails") << true << ""
                                     << "Windows PC";
    }
    void defaultName() {
        QFETCH(bool, queryFails);
        QFETCH(QString, reported);
        QFETCH(QString, expected);
        auto info = std::make_shared<test::FakeDeviceInfo>();
        // A failed query is an empty optional and differs from a name that is an empty string;
        // both have to lead to the fallback name.
        info->name = queryFails ? std::nullopt : std::optional(reported);
        CorvaneDeviceManager manager(std::make_shared<MemorySecretStore>(), info);
        QCOMPARE(runTask(manager._getDefaultDeviceName()), expected);
        // The store is new, so create must take the name from the device info and can't find an
        // older one.
        QCOMPARE(runTask(manager.create()).name, expected);
    }
};

QTEST_GUILESS_MAIN(TestDeviceManager)
#include "test_device_manager.moc"
