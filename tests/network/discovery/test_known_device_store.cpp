/*
 * Exercises the store that keeps a list of known devices as JSON text under one secret-store key
 * per owner. Tests go both ways: they write through upsert and compare the raw text, or plant raw
 * text and check what loadAll returns, drops or refuses. Together they fix the stored format, the
 * handling of bad records, the order of the list, the 30-day cleanup and the serialising of
 * overlapping writes. The helpers build valid records, so that each test can spoil a single field.
 * The ISO time functions that the format relies on are tested at the end.
 */
#include "common/errors.h"
#include "network/discovery/known_devices/corvane_known_device_store.h"
#include "platform/secret_store/memory_secret_store.h"
#include "tests/support/console_capture.h"
#include "tests/support/run_task.h"

#include <QCoroTimer>
#include <QtTest>

using namespace corvane;
using namespace std::chrono;
using test::runTask;

namespace {

// The key below ends in this owner name. Tests use it to plant or inspect text behind the store's
// back, so the two constants must stay in step.
const QString owner = QStringLiteral("owner-a");
const QString key = QStringLiteral("corvane.known_devices.owner-a");

// Every read and write completes a little later, so overlapping operations interleave.
class SlowSecretStore final : public SecretStore {
public:
    // The delay cycles through 0, 1 and 2 ms on a counter shared by reads and writes, so a later
    // operation can overtake an earlier one. Parameters are taken by value because they must
    // outlive the suspension.
    QCoro::Task<std::optional<QString>> read(QString k) override {
        co_await QCoro::sleepFor(milliseconds(m_calls++ % 3));
        const auto value = co_await inner.read(k);
        co_return value;
    }
    QCoro::Task<void> write(QString k, QString value) override {
        co_await QCoro::sleepFor(milliseconds(m_calls++ % 3));
        co_await inner.write(k, value);
    }
    QCoro::Task<void> remove(QString k) override { co_await inner.remove(k); }

    MemorySecretStore inner;

private:
    int m_calls = 0;
};

Instant at(const char* text) {
    return parseIsoInstant(QString::fromLatin1(text));
}

// A record that passes every check of the store, with both times equal and no last connection.
// Tests copy it and change just the field they are about.
CorvaneKnownDevice device(const QString& id, const QString& host = QStringLiteral("10.0.0.2")) {
    return {id,
            "Name " + id,
            host,
            39871,
            at("2026-01-02T03:04:05.000Z"),
            at("2026-01-02T03:04:05.000Z"),
            std::nullopt};
}

// Keeps the order of the list, so comparing ids checks the order as well as the membership.
QStringList ids(const QList<CorvaneKnownDevice>& devices) {
    QStringList result;
    for (const auto& d : devices)
        result << d.deviceId;
    return result;
}

// Tests spoil this text by replacing exact substrings, and a replacement that finds no match
// leaves it unchanged without an error. Any edit to the spacing or values here has to be carried
// into those tests. The two times differ so that a replacement hits just one of them.
const char* goodRecord =
    R"({"deviceId":"d1","deviceName":"Desk","host":"10.0.0.2","port":39871,)"
    R"("firstSeen":"2026-01-02T03:04:05.000Z","lastSeen":"2026-01-03T03:04:05.000Z",)"
    R"("lastConnected":null})";

} // namespace

class TestKnownDeviceStore : public QObject {
    Q_OBJECT

private slots:
    // Pins the stored text byte for byte: field order, no spaces, null for a missing last
    // connection. Times show three decimals when the value is whole milliseconds and six
    // otherwise, as in .000Z beside .123456Z.
    void storedFormIsExact() {
        auto secrets = std::make_shared<MemorySecretStore>();
        CorvaneKnownDeviceStore store(owner, secrets);
        auto first = device("d1");
        first.lastSeen = at("2026-01-03T03:04:05.123456Z");
        runTask(store.upsert(first));
        QCOMPARE(secrets->entries().value(key),
                 QStringLiteral(
                     R"([{"deviceId":"d1","deviceName":"Name d1","host":"10.0.0.2","port":39871,)"
                     R"("firstSeen":"2026-01-02T03:04:05.000Z",)"
                     R"("lastSeen":"2026-01-03T03:04:05.123456Z","lastConnected":null}])"));
        QCOMPARE(runTask(store.loadAll()), (QList<CorvaneKnownDevice>{first}));
    }

    void readsStoredRecords_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("error"); // the whole list does not read
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("dropped"); // the reader's error for a record left out
        const QString good = QString::fromLatin1(goodRecord);
        // A bad record first, then a good one that must survive it.
        const auto with = [&](const char* from, const char* to) {
            return "[" + QString(good).replace(QString::fromLatin1(from), QString::fromLatin1(to)) +
                   "," + QString(good).replace("\"d1\"", "\"d2\"") + "]";
        };
        // A null string tells the test to write nothing at all, so the key does not exist and the
        // list must read as empty.
        QTest::newRow("nothing stored") << QString() << QString() << 0 << QString();
        QTest::newRow("one record") << "[" + good + "]" << QString() << 1 << QString();
        QTest::newRow("non-objects skipped")
            << "[1,\"x\",null," + good + ",[]]" << QString() << 1 << QString();
        // The outermost value must be an array. When it is not, or the text does not parse, the
        // whole list is refused, unlike a bad record inside an array, which is left out alone.
        QTest::newRow("object, not array")
            << good << "Invalid known devices data" << 0 << QString();
        QTest::newRow("number") << "42"
                                << "Invalid known devices data" << 0 << QString();
        QTest::newRow("not JSON") << "[{"
                                  << "Invalid known devices data" << 0 << QString();
        QTest::newRow("empty id") << with(R"("deviceId":"d1")", R"("deviceId":"")") << QString()
                                  << 1 << "Invalid deviceId";
        QTest::newRow("name not text") << with(R"("deviceName":"Desk")", R"("deviceName":7)")
                                       << QString() << 1 << "Invalid deviceName";
        QTest::newRow("empty name") << with(R"("deviceName":"Desk")", R"("deviceName":"")")
                                    << QString() << 1 << "Invalid deviceName";
        QTest::newRow("empty host")
            << with(R"("host":"10.0.0.2")", R"("host":"")") << QString() << 1 << "Invalid host";
        QTest::newRow("port 0") << with("39871", "0") << QString() << 1 << "Invalid port";
        QTest::newRow("port 70000") << with("39871", "70000") << QString() << 1 << "Invalid port";
        QTest::newRow("port as text")
            << with("39871", "\"39871\"") << QString() << 1 << "Invalid port";
        QTest::newRow("port fraction")
            << with("39871", "39871.5") << QString() << 1 << "Invalid port";
        // The leading comma is removed along with the field, so the JSON stays valid and the
        // missing time itself is what gets reported.
        QTest::newRow("lastSeen missing") << with(R"(,"lastSeen":"2026-01-03T03:04:05.000Z")", "")
                                          << QString() << 1 << "Invalid device timestamps";
        QTest::newRow("firstSeen number")
            << with(R"("firstSeen":"2026-01-02T03:04:05.000Z")", R"("firstSeen":5)") << QString()
            << 1 << "Invalid device timestamps";
        QTest::newRow("unparsable time")
            << with(R"("lastSeen":"2026-01-03T03:04:05.000Z")", R"("lastSeen":"yesterday")")
            << QString() << 1 << "Invalid date format: yesterday";
        // lastConnected is read leniently: a value of the wrong type counts as no connection and
        // the record is kept, whereas a wrong firstSeen or lastSeen drops it.
        QTest::newRow("lastConnected number reads as none")
            << "[" + QString(good).replace(R"("lastConnected":null)", R"("lastConnected":12)") + "]"
            << QString() << 1 << QString();
    }
    // Rows with an error expect loadAll and upsert alike to throw; the other rows expect a list, a
    // possible console line for the dropped record and a clean rewrite on the next write.
    void readsStoredRecords() {
        QFETCH(QString, stored);
        QFETCH(QString, error);
        QFETCH(int, count);
        QFETCH(QString, dropped);
        auto secrets = std::make_shared<MemorySecretStore>();
        // Tests for null and not for empty, so that just the "nothing stored" row skips the write.
        if (!stored.isNull())
            runTask(secrets->write(key, stored));
        CorvaneKnownDeviceStore store(owner, secrets);
        if (!error.isEmpty()) {
            CORVANE_VERIFY_THROWS(runTask(store.loadAll()), FormatError, error);
            // Nothing can be written over data that does not read.
            CORVANE_VERIFY_THROWS(runTask(store.upsert(device("d9"))), FormatError, error);
            QCOMPARE(secrets->entries().value(key), stored);
            return;
        }
        // Starts before the first read, because the store reports a dropped record once and a
        // later capture would miss it.
        test::ConsoleCapture console;
        const auto devices = runTask(store.loadAll());
        QCOMPARE(devices.size(), count);
        for (const auto& d : devices)
            QVERIFY(!d.lastConnected);
        QCOMPARE(runTask(store.loadAll()), devices);
        // A dropped record is named once, however often the list is read.
        const QString line = "Corvane dropped a known device that does not read (" + dropped + ")";
        QCOMPARE(console.lines().filter(line).size(), dropped.isEmpty() ? 0 : 1);

        // The next write keeps every record that read, and only those.
        runTask(store.upsert(device("d9")));
        QCOMPARE(runTask(store.loadAll()).size(), count + 1);
        // Counts the entries in the raw JSON, since loadAll would hide a bad record that was still
        // stored. In these rows one survivor and the added d9 make 2.
        if (!dropped.isEmpty())
            QCOMPARE(nlohmann::json::parse(secrets->entries().value(key).toStdString()).size(),
                     std::size_t(count + 1));
        QCOMPARE(console.lines().filter(line).size(), dropped.isEmpty() ? 0 : 1);
    }

    // Each record here breaks one rule that the reader also enforces. Were it written, the next
    // loadAll would drop it, so upsert has to refuse it with the reader's own error text.
    void recordsThatWouldNotReadAreNeverWritten_data() {
        QTest::addColumn<CorvaneKnownDevice>("record");
        QTest::addColumn<QString>("error");
        auto emptyName = device("d1");
        emptyName.deviceName.clear();
        auto noHost = device("d1", QString());
        auto port0 = device("d1");
        port0.port = 0;
        auto port70000 = device("d1");
        port70000.port = 70000;
        QTest::newRow("empty name") << emptyName << "Invalid deviceName";
        QTest::newRow("no host") << noHost << "Invalid host";
        QTest::newRow("port 0") << port0 << "Invalid port";
        QTest::newRow("port 70000") << port70000 << "Invalid port";
    }
    void recordsThatWouldNotReadAreNeverWritten() {
        QFETCH(CorvaneKnownDevice, record);
        QFETCH(QString, error);
        auto secrets = std::make_shared<MemorySecretStore>();
        CorvaneKnownDeviceStore store(owner, secrets);
        // A valid record goes in first, so the final check shows that a refused upsert leaves the
        // existing list as it was.
        runTask(store.upsert(device("d0")));
        CORVANE_VERIFY_THROWS(runTask(store.upsert(record)), FormatError, error);
        QCOMPARE(ids(runTask(store.loadAll())), QStringList{"d0"});
    }

    // The planted firstSeen is 05:04:05.25 at two hours ahead of UTC, which is 03:04:05.250Z.
    // Ignoring the offset would put it two hours late.
    void timesReadWithTheirZone() {
        auto secrets = std::make_shared<MemorySecretStore>();
        runTask(secrets->write(
            key, QString::fromLatin1(goodRecord)
                     .replace("2026-01-02T03:04:05.000Z", "2026-01-02T05:04:05.25+02:00")
                     .prepend('[')
                     .append(']')));
        // The temporary store lives until the end of the full expression, and runTask finishes the
        // read within it.
        const auto devices = runTask(CorvaneKnownDeviceStore(owner, secrets).loadAll());
        QCOMPARE(devices.constFirst().firstSeen, at("2026-01-02T03:04:05.250Z"));
    }

    void lastConnectedNumberIsWrittenBackAsNull() {
        auto secrets = std::make_shared<MemorySecretStore>();
        runTask(
            secrets->write(key, "[" +
                                    QString::fromLatin1(goodRecord)
                                        .replace("\"lastConnected\":null", "\"lastConnected\":12") +
                                    "]"));
        CorvaneKnownDeviceStore store(owner, secrets);
        // Adding d2 rewrites the whole list, so d1 is stored again from what was read, where the
        // 12 had already become no value.
        runTask(store.upsert(device("d2")));
        // The trailing "},{" ties the match to d1, the record followed by another. d2 also stores
        // null but is followed by the closing bracket, so it cannot satisfy the check by itself.
        QVERIFY(secrets->entries().value(key).contains(R"("lastConnected":null},{)"));
    }

    void upsertReplacesInPlaceOrAppends() {
        auto secrets = std::make_shared<MemorySecretStore>();
        CorvaneKnownDeviceStore store(owner, secrets);
        for (const auto* id : {"a", "b", "c"})
            runTask(store.upsert(device(id)));
        // The id decides between replacing and appending: "b" exists and keeps its second place
        // with the new host, while "d" is new and goes to the end.
        runTask(store.upsert(device("b", "10.0.0.99")));
        runTask(store.upsert(device("d")));
        const auto devices = runTask(store.loadAll());
        QCOMPARE(ids(devices), (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(devices[1].host, QStringLiteral("10.0.0.99"));
        QCOMPARE(runTask(store.find("b"))->host, QStringLiteral("10.0.0.99"));
        QVERIFY(!runTask(store.find("zz")));
    }

    // Each upsert reads the list, changes it and writes it back. If two could read the same list,
    // the later write would erase the other's record, so the store must run them one after
    // another, in call order.
    void overlappingUpsertsLoseNothing() {
        auto secrets = std::make_shared<SlowSecretStore>();
        CorvaneKnownDeviceStore store(owner, secrets);
        QStringList expected;
        std::vector<QCoro::Task<void>> writes;
        for (int i = 0; i < 12; ++i) {
            expected << QString::number(i);
            // The task is kept without being awaited, so all 12 upserts are under way before the
            // first is waited for.
            writes.push_back(store.upsert(device(QString::number(i))));
        }
        // Takes the vector by value so that the tasks live in the coroutine's own frame until the
        // last one has finished.
        auto all = [](std::vector<QCoro::Task<void>> tasks) -> QCoro::Task<void> {
            for (auto& task : tasks)
                co_await std::move(task);
        };
        runTask(all(std::move(writes)));
        QCOMPARE(ids(runTask(store.loadAll())), expected);
    }

    void cleanupKeepsExactlyThirtyDays() {
        const Instant now = at("2026-03-01T00:00:00.000Z");
        auto secrets = std::make_shared<MemorySecretStore>();
        // The third argument replaces the clock, so the age limit can be tested to the
        // microsecond.
        CorvaneKnownDeviceStore store(owner, secrets, [now] { return now; });
        auto fresh = device("fresh");
        fresh.lastSeen = now;
        auto edge = device("edge");
        // Exactly 30 days before 1 March is 30 January at midnight, and a device of that age is
        // still kept. One microsecond older, as in the next record, and it is removed.
        edge.lastSeen = now - days(30);
        auto old = device("old");
        old.lastSeen = now - days(30) - microseconds(1);
        // The expired record is stored between the two that stay, so the final comparison also
        // shows that removal keeps the order of the rest.
        for (const auto& d : {fresh, old, edge})
            runTask(store.upsert(d));
        runTask(store.cleanup());
        QCOMPARE(ids(runTask(store.loadAll())), (QStringList{"fresh", "edge"}));

        // Written back also when nothing is dropped.
        runTask(secrets->write(key, QString()));
        runTask(store.cleanup());
        QCOMPARE(secrets->entries().value(key), QStringLiteral("[]"));
    }

    void identitiesKeepSeparateListsAndClearRemovesOne() {
        auto secrets = std::make_shared<MemorySecretStore>();
        CorvaneKnownDeviceStore first(owner, secrets);
        CorvaneKnownDeviceStore second(QStringLiteral("owner-b"), secrets);
        runTask(first.upsert(device("a")));
        runTask(second.upsert(device("b")));
        QCOMPARE(ids(runTask(first.loadAll())), QStringList{"a"});
        QCOMPARE(ids(runTask(second.loadAll())), QStringList{"b"});
        runTask(first.clear());
        // Clearing removes the key itself instead of storing an empty array, and the other owner's
        // list under its own key is untouched.
        QVERIFY(!secrets->entries().contains(key));
        QCOMPARE(ids(runTask(second.loadAll())), QStringList{"b"});
    }

    void copyWithKeepsIdentityAndFirstSeen() {
        auto known = device("a");
        // Set to a real time so that carrying it over can be told apart from resetting it to none.
        known.lastConnected = at("2026-01-05T00:00:00.000Z");
        const auto later = at("2026-02-01T00:00:00.000Z");
        // Here the port comes last, after the time, while in the record itself it follows the
        // host. The id, firstSeen and lastConnected are carried over from the original.
        const auto moved = known.copyWith("New", "10.0.0.7", later, 4000);
        QCOMPARE(moved, (CorvaneKnownDevice{"a", "New", "10.0.0.7", 4000, known.firstSeen, later,
                                            known.lastConnected}));
    }

    void instantsRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("milliseconds") << "2026-01-02T03:04:05.120Z"
                                      << "2026-01-02T03:04:05.120Z";
        QTest::newRow("microseconds") << "2026-01-02T03:04:05.000001Z"
                                      << "2026-01-02T03:04:05.000001Z";
        // Output has at least three decimals, so a time without a fraction gains .000 and its text
        // does not come back unchanged.
        QTest::newRow("no fraction") << "2026-01-02T03:04:05Z"
                                     << "2026-01-02T03:04:05.000Z";
        // Output is in UTC: 00:04:05 at three hours behind becomes 03:04:05Z.
        QTest::newRow("offset") << "2026-01-02T00:04:05-03:00"
                                << "2026-01-02T03:04:05.000Z";
        // Digits beyond the sixth are cut, not rounded: .1234569 gives .123456, where rounding
        // would give .123457.
        QTest::newRow("nanoseconds cut") << "2026-01-02T03:04:05.1234569Z"
                                         << "2026-01-02T03:04:05.123456Z";
        // A year above 9999 is written with a sign and six digits, and that form must be readable
        // again.
        QTest::newRow("far year") << "+012026-01-02T03:04:05.000Z"
                                  << "+012026-01-02T03:04:05.000Z";
    }
    void instantsRoundTrip() {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QCOMPARE(formatIsoInstant(parseIsoInstant(text)), written);
    }
};

// Supplies this program's main and the event loop that the delays in SlowSecretStore need. As the
// macro defines main, this test has to be built as an executable of its own.
QTEST_GUILESS_MAIN(TestKnownDeviceStore)
#include "test_known_device_store.moc"
