/*
 * Checks the per-owner list of devices seen on the network, kept as JSON text in one entry of a
 * secret store. Most tests drive a store through a fixture whose clock they move by hand, then
 * look at the result twice: through the store's own find and loadAll, and as raw text in the
 * secrets. The raw text shows whether a call wrote anything, which matters because sightings are
 * throttled. Other tests put text into the secrets first, to reach a full list or damaged records
 * without going through the store.
 */
#include "common/errors.h"
#include "network/discovery/seen_devices/seen_device_store.h"
#include "platform/secret_store/memory_secret_store.h"
#include "tests/support/console_capture.h"
#include "tests/support/run_task.h"

#include <QtTest>

using namespace corvane;
using namespace std::chrono;
using test::runTask;

namespace {

const QString owner = QStringLiteral("owner-a");
// The entry the store uses for this owner. Tests read and seed it directly, so it has to match
// what the store derives from the owner id; clearForgetsOneOwnersDevices checks that.
const QString key = QStringLiteral("corvane.seen_devices.owner-a");

Instant at(const char* text) {
    return parseIsoInstant(QString::fromLatin1(text));
}

const Instant start = at("2026-01-02T03:04:05.000Z");

// A record with no address and never refused.
SeenDevice seenDevice(const QString& id, const QString& name, bool verified, Instant firstSeen,
                      Instant lastSeen, bool allowed = false) {
    SeenDevice device;
    device.deviceId = id;
    device.deviceName = name;
    device.verified = verified;
    device.firstSeen = firstSeen;
    device.lastSeen = lastSeen;
    device.allowed = allowed;
    return device;
}

// A store over its own secrets, with a clock the test moves.
struct Fixture {
    // The store is declared last because its initialiser uses the two members above it; members
    // are initialised in the order of declaration.
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<Instant> now = std::make_shared<Instant>(start);
    // The clock captures the shared pointer, not the time, so a later change to *now is what the
    // store sees on its next call.
    SeenDeviceStore store{owner, secrets, [now = now] { return *now; }};

    QString stored() const { return secrets->entries().value(key); }
    std::optional<SeenDevice> record(const QString& id, const QString& name, bool proven) {
        return runTask(store.record(id, name, proven));
    }
};

QStringList ids(const QList<SeenDevice>& devices) {
    QStringList result;
    for (const auto& d : devices)
        result << d.deviceId;
    return result;
}

// A full list: "d0" seen last … "d255" seen first; verified unless named in `unverified`.
QString fullList(const QSet<int>& unverified) {
    // Record i was seen i minutes before the start, newest first: d0 at 03:04:05, d100 at
    // 01:24:05. No two times are equal, so which record is the oldest is never in doubt.
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (int i = 0; i < SeenDeviceStore::maxDevices; ++i) {
        const Instant seen = start - minutes(i);
        json.push_back(seenDevice("d" + QString::number(i), QStringLiteral("Device"),
                                  !unverified.contains(i), seen, seen)
                           .toJson());
    }
    return QString::fromStdString(json.dump());
}

// The rows of storedRecordsThatDoNotReadAreDropped cut and replace pieces of this text. A piece
// that no longer matches it exactly would replace nothing and leave a good record, so change both
// together.
const char* goodRecord = "{\"deviceId\":\"d1\",\"deviceName\":\"Desk\",\"verified\":true,"
                         "\"firstSeen\":\"2026-01-02T03:04:05.000Z\","
                         "\"lastSeen\":\"2026-01-03T03:04:05.000Z\"}";

} // namespace

class TestSeenDeviceStore : public QObject {
    Q_OBJECT

private slots:
    void newDeviceIsStoredInItsExactForm() {
        Fixture f;
        // record returns the device as it was before the call, so a first visit gives nothing.
        QVERIFY(!f.record("d1", "Desk", false));
        // Compared as text, because member order, spacing and the millisecond time form are all
        // part of what is stored. A device neither allowed nor refused has no members for that.
        QCOMPARE(f.stored(),
                 QStringLiteral("[{\"deviceId\":\"d1\",\"deviceName\":\"Desk\",\"verified\":false,"
                                "\"firstSeen\":\"2026-01-02T03:04:05.000Z\","
                                "\"lastSeen\":\"2026-01-02T03:04:05.000Z\"}]"));
        const SeenDevice expected = seenDevice("d1", "Desk", false, start, start);
        QCOMPARE(runTask(f.store.find("d1")), expected);
        QVERIFY(!runTask(f.store.find("d2")));
    }

    void verifiedStaysOnceProven() {
        Fixture f;
        f.record("d1", "Desk", false);
        *f.now += minutes(5);
        // This call brings the proof, but its result is still the earlier, unverified state. The
        // proof shows in the result of the next call.
        QVERIFY(!f.record("d1", "Desk", true)->verified);
        *f.now += minutes(5);
        const auto before = f.record("d1", "Desk", false);
        QVERIFY(before->verified);
        // Ten minutes in, the sighting without proof has moved lastSeen but neither cleared
        // verified nor touched firstSeen.
        const SeenDevice expected = seenDevice("d1", "Desk", true, start, start + minutes(10));
        QCOMPARE(runTask(f.store.find("d1")), expected);
    }

    // Nodes connect often: a lastSeen alone is written at most once a minute.
    void lastSeenAloneIsThrottled_data() {
        QTest::addColumn<bool>("firstProven");
        QTest::addColumn<int>("elapsed"); // seconds
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("proven");
        QTest::addColumn<bool>("written");
        QTest::newRow("59 s") << false << 59 << "Desk" << false << false;
        // The limit is inclusive: 59 seconds writes nothing, 60 does.
        QTest::newRow("60 s") << false << 60 << "Desk" << false << true;
        // A clock set back gives a negative age, which counts as under a minute, so lastSeen does
        // not move backwards.
        QTest::newRow("clock went back") << false << -30 << "Desk" << false << false;
        // The throttle covers lastSeen only. A new name or a first proof is written after one
        // second, while a repeated proof changes nothing else and waits.
        QTest::newRow("new name") << false << 1 << "Laptop" << false << true;
        QTest::newRow("first proof") << false << 1 << "Desk" << true << true;
        QTest::newRow("proven again") << true << 1 << "Desk" << true << false;
        QTest::newRow("verified, unproven now") << true << 1 << "Desk" << false << false;
        QTest::newRow("verified, 60 s") << true << 60 << "Desk" << false << true;
    }
    void lastSeenAloneIsThrottled() {
        QFETCH(bool, firstProven);
        QFETCH(int, elapsed);
        QFETCH(QString, name);
        QFETCH(bool, proven);
        QFETCH(bool, written);
        Fixture f;
        f.record("d1", "Desk", firstProven);
        const QString before = f.stored();
        *f.now += seconds(elapsed);
        const SeenDevice first = seenDevice("d1", "Desk", firstProven, start, start);
        // The result is the state before the call whether or not anything was written.
        QCOMPARE(f.record("d1", name, proven), first);
        if (!written) {
            QCOMPARE(f.stored(), before);
            return;
        }
        // Either of the two calls may have brought the proof, and once is enough.
        const SeenDevice expected = seenDevice("d1", name, firstProven || proven, start, *f.now);
        QCOMPARE(runTask(f.store.loadAll()), QList<SeenDevice>{expected});
    }

    // Anyone can make up device ids; what the owner's devices proved must not be pushed out.
    void boundNeverDropsAVerifiedDeviceForAnUnverifiedOne_data() {
        QTest::addColumn<QList<int>>("unverified");
        QTest::addColumn<bool>("proven");
        QTest::addColumn<QString>("dropped"); // empty: the newcomer is not stored
        // d10 and d100 may go, and d100 was seen longest ago. d255 is older still, but it is
        // verified.
        QTest::newRow("the unverified one seen longest ago goes")
            << QList<int>{10, 100} << false << "d100";
        QTest::newRow("also for a verified newcomer") << QList<int>{10, 100} << true << "d100";
        // With no unverified record to give up, the newcomer is the one left out and the stored
        // text stays as it was.
        QTest::newRow("all verified: an unverified newcomer is not stored")
            << QList<int>{} << false << "";
        QTest::newRow("all verified: a verified newcomer replaces the oldest")
            << QList<int>{} << true << "d255";
    }
    void boundNeverDropsAVerifiedDeviceForAnUnverifiedOne() {
        QFETCH(QList<int>, unverified);
        QFETCH(bool, proven);
        QFETCH(QString, dropped);
        Fixture f;
        const QString full = fullList(QSet<int>(unverified.begin(), unverified.end()));
        // Written straight to the secrets, so the list is full without a record call for each
        // device.
        runTask(f.secrets->write(key, full));

        *f.now += seconds(1);
        // The newcomer was unknown before, so the result is empty in every row and does not tell
        // whether it was stored.
        QVERIFY(!f.record("new", "Stranger", proven));
        if (dropped.isEmpty()) {
            QCOMPARE(f.stored(), full);
            return;
        }
        const QStringList stored = ids(runTask(f.store.loadAll()));
        QCOMPARE(stored.size(), SeenDeviceStore::maxDevices);
        // It was seen one second after d0, the newest of the old list.
        QCOMPARE(stored.constFirst(), QStringLiteral("new"));
        QVERIFY(!stored.contains(dropped));
        // One in and one out: each old device except the dropped one must still be there.
        for (int i = 0; i < SeenDeviceStore::maxDevices; ++i) {
            const QString id = "d" + QString::number(i);
            QCOMPARE(stored.contains(id), id != dropped);
        }
    }

    // Steps on device "d1": "refuse" (from 10.0.0.7), "refuse 10.0.0.9", "allow", "disallow",
    // "proven", "unproven" (a sighting), "+N" (N seconds pass); "!" after a step: it fails.
    void refusalsAndAllowances_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("state"); // "" when not listed
        QTest::addColumn<bool>("lastWritten");
        const auto row = [](const char* name, const char* steps, const char* state, bool written) {
            QTest::newRow(name) << QString::fromLatin1(steps).split(u',') << state << written;
        };
        row("refused", "refuse", "refused", true);
        // The repeat has the same name and address and only a later time, so it is held to the
        // same one-minute limit as a sighting.
        row("refused again within the minute", "refuse,+59,refuse", "refused", false);
        row("refused again a minute later", "refuse,+60,refuse", "refused", true);
        // A changed address is written at once, without waiting for the minute to pass.
        row("refused from another address", "refuse,+1,refuse 10.0.0.9", "refused", true);
        row("allowed once refused", "refuse,+1,allow", "allowed", true);
        row("allowed twice", "refuse,allow,allow", "allowed", false);
        row("sightings keep the allowance", "refuse,allow,+61,unproven", "allowed", true);
        // Proof replaces the allowance: a verified device syncs with proof only, so the two are
        // not kept together.
        row("proof drops the allowance", "refuse,allow,+1,proven", "verified", true);
        row("disallowed: refused again", "refuse,allow,disallow", "refused", true);
        // Allowing creates a record for an id not seen yet, while disallowing an unknown id, in
        // the next row, creates none.
        row("allowed before its first visit", "allow", "allowed", true);
        row("disallowing an unknown device", "disallow", "", false);
        row("a verified device cannot be allowed", "proven,allow!", "verified", false);
        row("nor disallowed", "proven,disallow!", "verified", false);
        // The refusal is written after one second, yet the device does not lose its verified
        // state.
        row("a verified device refused stays verified", "proven,+1,refuse", "verified", true);
    }
    void refusalsAndAllowances() {
        QFETCH(QStringList, steps);
        QFETCH(QString, state);
        QFETCH(bool, lastWritten);
        Fixture f;
        QString before;
        for (QString step : steps) {
            // Taken anew before each step, so after the loop it holds the text just before the
            // last one. In "refuse,+59,refuse" only the second refusal is judged.
            before = f.stored();
            const bool fails = step.endsWith(u'!');
            // Without the mark the step compares equal to its plain name below.
            step.remove(u'!');
            const auto run = [&] {
                const QString address = step.section(u' ', 1);
                if (step.startsWith(u'+'))
                    *f.now += seconds(step.mid(1).toInt());
                else if (step.startsWith(QStringLiteral("refuse")))
                    runTask(
                        f.store.refuse("d1", "Old phone",
                                       address.isEmpty() ? QStringLiteral("10.0.0.7") : address));
                else if (step == QStringLiteral("allow") || step == QStringLiteral("disallow"))
                    runTask(f.store.setAllowed("d1", step == QStringLiteral("allow")));
                else
                    runTask(f.store.record("d1", "Old phone", step == QStringLiteral("proven")));
            };
            if (fails)
                CORVANE_VERIFY_THROWS(run(), StateError,
                                      "The device d1 has proven this identity: it syncs with "
                                      "proof only.");
            else
                run();
        }
        QCOMPARE(f.stored() != before, lastWritten);
        const auto found = runTask(f.store.find("d1"));
        QCOMPARE(found.has_value(), !state.isEmpty());
        if (!found)
            return;
        // The order of these checks matters, since the states overlap: a verified device can have
        // been refused later, and an allowed one earlier.
        const QString shown = found->verified      ? "verified"
                              : found->allowed     ? "allowed"
                              : found->isRefused() ? "refused"
                                                   : "first version";
        QCOMPARE(shown, state);
        QVERIFY(!(found->verified && found->allowed));
        // A device allowed by id alone is named by it until it comes.
        QCOMPARE(found->deviceName, steps.constFirst() == QStringLiteral("allow")
                                        ? QStringLiteral("d1")
                                        : QStringLiteral("Old phone"));
    }

    // Strangers that keep coming without proof under new ids push out only each other and the
    // plain sightings: never a verified device, nor one the owner allowed.
    void refusedStrangersNeverPushOutKeptDevices() {
        Fixture f;
        // A full list in which the ten records to be kept are also the ten oldest, so going by age
        // alone would drop them first.
        nlohmann::ordered_json json = nlohmann::ordered_json::array();
        for (int i = 0; i < SeenDeviceStore::maxDevices; ++i) {
            const Instant seen = start - minutes(i);
            // The oldest are the ones kept: d246 to d250 verified, d251 to d255 allowed.
            json.push_back(seenDevice("d" + QString::number(i), QStringLiteral("Device"),
                                      i >= 246 && i <= 250, seen, seen, i > 250)
                               .toJson());
        }
        runTask(f.secrets->write(key, QString::fromStdString(json.dump())));
        // More strangers than the list can hold, so that they have to push out each other as well
        // as the plain sightings.
        const int strangers = SeenDeviceStore::maxDevices + 20;
        for (int i = 0; i < strangers; ++i) {
            *f.now += seconds(1);
            // Each comes one second after the last under a new id, so the order of arrival is also
            // the order of lastSeen.
            runTask(f.store.refuse("s" + QString::number(i), "Stranger", "10.0.0.66"));
        }
        const auto devices = runTask(f.store.loadAll());
        QCOMPARE(devices.size(), SeenDeviceStore::maxDevices);
        const QStringList stored = ids(devices);
        for (int i = 246; i < SeenDeviceStore::maxDevices; ++i)
            QVERIFY2(stored.contains("d" + QString::number(i)), qPrintable(QString::number(i)));
        // The rest are the newest strangers.
        const int room = SeenDeviceStore::maxDevices - 10;
        // Ten kept devices leave 246 places for 276 strangers: s0 to s29 are gone, s30 to s275
        // remain.
        for (int i = 0; i < strangers; ++i)
            QCOMPARE(stored.contains("s" + QString::number(i)), i >= strangers - room);
    }

    void loadAllGivesTheNewestFirst() {
        Fixture f;
        for (const char* id : {"a", "b", "c"}) {
            f.record(id, "Name", false);
            *f.now += minutes(2);
        }
        // "a" was last seen six minutes ago, past the throttle, so its new time is written and
        // moves it from last place to first.
        f.record("a", "Name", false);
        QCOMPARE(ids(runTask(f.store.loadAll())), (QStringList{"a", "c", "b"}));
    }

    void storedRecordsThatDoNotReadAreDropped_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty id") << "\"deviceId\":\"d1\""
                                  << "\"deviceId\":\"\""
                                  << "Invalid deviceId";
        QTest::newRow("empty name") << "\"deviceName\":\"Desk\""
                                    << "\"deviceName\":\"\""
                                    << "Invalid deviceName";
        QTest::newRow("verified as text") << "\"verified\":true"
                                          << "\"verified\":\"true\""
                                          << "Invalid verified";
        // A missing member gives the same error as one of the wrong type.
        QTest::newRow("verified missing") << "\"verified\":true,"
                                          << ""
                                          << "Invalid verified";
        QTest::newRow("lastSeen a number") << "\"lastSeen\":\"2026-01-03T03:04:05.000Z\""
                                           << "\"lastSeen\":5"
                                           << "Invalid device timestamps";
        // This one is still a JSON string, so it passes the type check and fails only when parsed
        // as a time.
        QTest::newRow("unparsable time") << "2026-01-03T03:04:05.000Z"
                                         << "soon"
                                         << "Invalid date format: soon";
    }
    void storedRecordsThatDoNotReadAreDropped() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, error);
        Fixture f;
        const QString good = QString::fromLatin1(goodRecord);
        // The bad record first: the good one after it must survive.
        runTask(f.secrets->write(key, "[" + QString(good).replace(from, to) + "," +
                                          QString(good).replace("\"d1\"", "\"d2\"") + "]"));
        test::ConsoleCapture console;
        // The bad record is left out and the load still succeeds with the rest.
        QCOMPARE(ids(runTask(f.store.loadAll())), QStringList{"d2"});
        QCOMPARE(ids(runTask(f.store.loadAll())), QStringList{"d2"});
        f.record("d3", "Phone", false);
        const QString line = "Corvane dropped a seen device that does not read (" + error + ")";
        // Two loads and a record call, yet the dropped record is reported once, so a lasting bad
        // record does not fill the log.
        QCOMPARE(console.lines().filter(line).size(), 1);
        // Left out of the next write.
        QCOMPARE(nlohmann::json::parse(f.stored().toStdString()).size(), std::size_t(2));
    }

    void textThatIsNoListFailsAndIsKept_data() {
        QTest::addColumn<QString>("stored");
        // A record that is good in itself, but an object where the list should be.
        QTest::newRow("object") << QString::fromLatin1(goodRecord);
        QTest::newRow("not JSON") << "[{";
    }
    void textThatIsNoListFailsAndIsKept() {
        QFETCH(QString, stored);
        Fixture f;
        runTask(f.secrets->write(key, stored));
        CORVANE_VERIFY_THROWS(runTask(f.store.loadAll()), FormatError, "Invalid seen devices data");
        // Recording fails too. Starting a new list here would overwrite text that could not be
        // read.
        CORVANE_VERIFY_THROWS(f.record("d9", "Desk", true), FormatError,
                              "Invalid seen devices data");
        QCOMPARE(f.stored(), stored);
    }

    void recordsThatWouldNotReadAreRefused() {
        Fixture f;
        // The names of the errors match those for stored records, so what would be dropped on
        // reading is refused before it is written.
        CORVANE_VERIFY_THROWS(f.record("", "Desk", true), FormatError, "Invalid deviceId");
        CORVANE_VERIFY_THROWS(f.record("d1", "", true), FormatError, "Invalid deviceName");
        // Neither failed call leaves an entry behind, not even an empty list.
        QVERIFY(!f.secrets->entries().contains(key));
    }

    void clearForgetsOneOwnersDevices() {
        Fixture f;
        // Shares the secrets with the fixture's store, so only the owner id in the key keeps the
        // two lists apart.
        SeenDeviceStore other(QStringLiteral("owner-b"), f.secrets);
        f.record("d1", "Desk", true);
        runTask(other.record("d2", "Phone", true));
        QCOMPARE(f.store.key(), key);
        runTask(f.store.clear());
        // Clearing removes the entry itself. A missing entry then loads as an empty list and not
        // as an error.
        QVERIFY(!f.secrets->entries().contains(key));
        QCOMPARE(runTask(f.store.loadAll()), QList<SeenDevice>{});
        QCOMPARE(ids(runTask(other.loadAll())), QStringList{"d2"});
    }
};

QTEST_GUILESS_MAIN(TestSeenDeviceStore)
#include "test_seen_device_store.moc"
