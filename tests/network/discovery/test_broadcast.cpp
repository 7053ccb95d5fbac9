/*
 * Tests UDP device discovery from the bytes up to live sockets. The first slots check the request
 * and response datagrams as pure functions, comparing written text exactly and reading tables of
 * good and bad input. Next comes the table that merges answers into devices. The remaining slots
 * run a responder and a scan, or a plain socket in place of either, against each other in one
 * event loop. Each of these takes its own port, so no slot depends on what another left bound.
 */
#include "common/errors.h"
#include "network/discovery/broadcast/corvane_broadcast_discovery.h"
#include "network/discovery/broadcast/corvane_broadcast_responder.h"
#include "network/discovery/broadcast/corvane_discovery_datagram.h"
#include "tests/support/run_task.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QtTest>
#include <QUdpSocket>

using namespace corvane;
using namespace std::chrono_literals;
using test::runTask;

// Everything here stays on loopback: the product's broadcast address is replaced by 127.0.0.1.
namespace {

// The id of the device under test. A datagram carrying it counts as the device's own and is
// ignored, so the other side in these tests needs a different id.
const QString self = QStringLiteral("11111111-aaaa-4aaa-8aaa-aaaaaaaaaaaa");
const QHostAddress loopback(QHostAddress::LocalHost);

// Port 0 lets the system pick an unused port. The probe closes on return, which frees the number
// for the caller to bind or to leave without a listener.
quint16 freePort() {
    QUdpSocket probe;
    probe.bind(loopback, 0);
    return probe.localPort();
}

} // namespace

// Qt Test runs the private slots as tests, and a slot with the suffix _data fills the rows for the
// slot of the same name. Rename both together, or the QFETCH calls find no data.
class TestBroadcast : public QObject {
    Q_OBJECT

private slots:
    // Compared as bytes, so member order, the lack of spaces and the UTF-8 form of the name are
    // all fixed here.
    void datagramsAreExact() {
        QCOMPARE(discovery_datagram::request(self),
                 R"({"type":"corvane.discovery.request","version":1,"deviceId":")" + self.toUtf8() +
                     R"("})");
        QCOMPARE(discovery_datagram::response("peer", "Büro", 39871),
                 QByteArray(R"({"type":"corvane.discovery.response","version":1,"deviceId":"peer",)"
                            R"("deviceName":"Büro","port":39871})"));
        // Without a name the member is left out altogether, not written as null, which a reader
        // refuses.
        QCOMPARE(discovery_datagram::response("peer", std::nullopt, 39871),
                 QByteArray(R"({"type":"corvane.discovery.response","version":1,"deviceId":"peer",)"
                            R"("port":39871})"));
    }

    void requestsAnswered_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("answered");
        QTest::newRow("request")
            << QByteArray(R"({"type":"corvane.discovery.request","version":1,"deviceId":"peer"})")
            << true;
        // The version is no ground for refusal: 7 is answered just as 1 is.
        QTest::newRow("other version")
            << QByteArray(R"({"type":"corvane.discovery.request","version":7,"deviceId":"peer"})")
            << true;
        // Only an id equal to our own suppresses the answer, so a request that states none still
        // gets one.
        QTest::newRow("no id") << QByteArray(R"({"type":"corvane.discovery.request"})") << true;
        QTest::newRow("own request") << discovery_datagram::request(self) << false;
        QTest::newRow("response") << discovery_datagram::response("peer", "x", 1) << false;
        QTest::newRow("other type")
            << QByteArray(R"({"type":"corvane.discovery","deviceId":"peer"})") << false;
        // The request object is valid in itself, but the top level must be an object.
        QTest::newRow("array") << QByteArray(R"([{"type":"corvane.discovery.request"}])") << false;
        QTest::newRow("not JSON") << QByteArray("corvane.discovery.request") << false;
        // The byte 0xff never occurs in UTF-8, so this is refused although its JSON structure and
        // type are right.
        QTest::newRow("not UTF-8")
            << QByteArray("{\"type\":\"corvane.discovery.request\",\"deviceId\":\"\xff\"}")
            << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void requestsAnswered() {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, answered);
        QCOMPARE(discovery_datagram::isRequestToAnswer(datagram, self), answered);
    }

    void responsesRead_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("name"); // empty: ignored
        // Closes the object after the given members, so that a row differs from a good response
        // only in what it spells out.
        const auto response = [](const char* members) {
            return QByteArray(R"({"type":"corvane.discovery.response","version":1,)") + members +
                   '}';
        };
        QTest::newRow("good") << response(R"("deviceId":"peer","deviceName":"Desk","port":39871)")
                              << QStringLiteral("Desk");
        QTest::newRow("other version")
            << QByteArray(
                   R"({"type":"corvane.discovery.response","version":2,"deviceId":"peer","deviceName":"Desk","port":1})")
            << QStringLiteral("Desk");
        // The accepted ports run from 1 to 65535. This row and the next two hold the upper end and
        // a value beyond each end.
        QTest::newRow("port 65535")
            << response(R"("deviceId":"peer","deviceName":"Desk","port":65535)")
            << QStringLiteral("Desk");
        QTest::newRow("port 0") << response(R"("deviceId":"peer","deviceName":"Desk","port":0)")
                                << QString();
        QTest::newRow("port 70000")
            << response(R"("deviceId":"peer","deviceName":"Desk","port":70000)") << QString();
        QTest::newRow("port as text")
            << response(R"("deviceId":"peer","deviceName":"Desk","port":"39871")") << QString();
        // Equal in value to a good port, but written as a fraction: the number must be an integer
        // in the JSON itself.
        QTest::newRow("port fraction")
            << response(R"("deviceId":"peer","deviceName":"Desk","port":39871.0)") << QString();
        QTest::newRow("port negative")
            << response(R"("deviceId":"peer","deviceName":"Desk","port":-1)") << QString();
        // This is 2^64 - 1, which fits only an unsigned 64-bit integer. Cut to 16 bits it would
        // become 65535 and pass as a port, so the range must be checked before narrowing.
        QTest::newRow("port huge")
            << response(R"("deviceId":"peer","deviceName":"Desk","port":18446744073709551615)")
            << QString();
        QTest::newRow("own id") << discovery_datagram::response(self, "Me", 39871) << QString();
        QTest::newRow("empty id") << response(R"("deviceId":"","deviceName":"Desk","port":39871)")
                                  << QString();
        QTest::newRow("id not text")
            << response(R"("deviceId":5,"deviceName":"Desk","port":39871)") << QString();
        // An empty name makes the response invalid, while a missing one is replaced by a name
        // built from the id.
        QTest::newRow("empty name")
            << response(R"("deviceId":"peer","deviceName":"","port":39871)") << QString();
        // A device of this version that syncs with no first-version device gives no name.
        QTest::newRow("no name") << response(R"("deviceId":"peer-1234567890","port":39871)")
                                 << QStringLiteral("Corvane-peer-123");
        // A null name is present but not text, so it does not get the fallback of a missing one.
        QTest::newRow("name not text")
            << response(R"("deviceId":"peer","deviceName":null,"port":39871)") << QString();
        QTest::newRow("request") << discovery_datagram::request("peer") << QString();
        QTest::newRow("not JSON") << QByteArray("{\"type\":") << QString();
        // 0xc3 opens a two-byte sequence and 0x28 cannot continue it, so the id is not valid
        // UTF-8.
        QTest::newRow("not UTF-8")
            << response("\"deviceId\":\"p\xc3\x28\",\"deviceName\":\"Desk\",\"port\":1")
            << QString();
        QTest::newRow("string") << QByteArray(R"("corvane.discovery.response")") << QString();
    }
    void responsesRead() {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, name);
        const auto answer = discovery_datagram::readResponse(datagram, self);
        QCOMPARE(answer.has_value(), !name.isEmpty());
        if (answer) {
            // A prefix, because the row without a name uses a longer id than the others.
            QVERIFY(answer->deviceId.startsWith(QStringLiteral("peer")));
            QCOMPARE(answer->deviceName, name);
        }
    }

    void mergeKeepsFirstPlacePerDeviceAndAddress() {
        DiscoveredDeviceTable table;
        const auto at = nowUtc();
        table.insert({"a", "A", "10.0.0.1", 39871, at});
        table.insert({"b", "B", "10.0.0.2", 39871, at});
        table.insert({"a", "A renamed", "10.0.0.1", 39871, at}); // same device and address
        table.insert({"a", "A", "10.0.0.9", 39871, at});         // same device, second address
        table.insert({std::nullopt, std::nullopt, "10.0.0.3", 1, at});
        // Five inserts give four rows: the third has the key of the first, so it updates the name
        // at index 0 and moves nothing.
        QCOMPARE(table.devices().size(), 4);
        QCOMPARE(table.devices()[0].deviceName.value_or(QString()), QStringLiteral("A renamed"));
        QCOMPARE(table.devices()[2].host, QStringLiteral("10.0.0.9"));
        // The key is id, host and port joined by bars. With no id the first part is empty, and the
        // device still has a key.
        QCOMPARE(table.devices()[3].mergeKey(), QStringLiteral("|10.0.0.3|1"));
    }

    void scanFindsResponderButNotItself() {
        const quint16 port = freePort();
        CorvaneBroadcastResponder peer("peer-id", "Peer PC", 39871, loopback, port);
        runTask(peer.start());
        runTask(peer.start()); // a second start does nothing

        CorvaneBroadcastDiscovery discovery(self, loopback, port, loopback);
        QSignalSpy announced(&discovery, &CorvaneDiscoveryProvider::deviceFound);
        // Held without being awaited, so that this scan is still running when the second one is
        // asked for.
        auto scanning = discovery.scan(300ms);
        // A second scan while one runs returns nothing at once.
        QVERIFY(runTask(discovery.scan(300ms)).isEmpty());
        const auto devices = runTask(std::move(scanning));
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices[0].deviceId.value_or(QString()), QStringLiteral("peer-id"));
        QCOMPARE(devices[0].deviceName.value_or(QString()), QStringLiteral("Peer PC"));
        QCOMPARE(devices[0].host, QStringLiteral("127.0.0.1"));
        QCOMPARE(devices[0].port, 39871);
        // The signal fires once for the one device found, in addition to the returned list.
        QCOMPARE(announced.size(), 1);

        runTask(peer.stop());
        runTask(peer.stop());
        QVERIFY(!peer.isStarted());
    }

    // Without first-version peers the device answers without its name; a scan names it by its
    // id. Told to, the running responder gives the name again, or drops it.
    void namelessResponderFoundByFallbackName() {
        const quint16 port = freePort();
        CorvaneBroadcastResponder peer("a1b2c3d4-e5f6", std::nullopt, 39871, loopback, port);
        runTask(peer.start());
        QUdpSocket client;
        QVERIFY(client.bind(loopback, 0));
        // Sends one request and returns the reply's bytes. A timeout gives an empty array, which
        // matches no expected response and so fails the comparison.
        const auto answer = [&] {
            client.writeDatagram(discovery_datagram::request("someone"), loopback, port);
            if (!QTest::qWaitFor([&] { return client.hasPendingDatagrams(); }))
                return QByteArray();
            return client.receiveDatagram().data();
        };
        const QByteArray nameless = answer();
        QCOMPARE(nameless, discovery_datagram::response("a1b2c3d4-e5f6", std::nullopt, 39871));
        QVERIFY(!nameless.contains("deviceName"));

        CorvaneBroadcastDiscovery discovery(self, loopback, port, loopback);
        const auto devices = runTask(discovery.scan(300ms));
        QCOMPARE(devices.size(), 1);
        // The first eight characters of the id follow the prefix: a1b2c3d4-e5f6 gives a1b2c3d4.
        QCOMPARE(devices[0].deviceName.value_or(QString()), QStringLiteral("Corvane-a1b2c3d4"));

        peer.setDeviceName(QStringLiteral("Anna's laptop"));
        QCOMPARE(answer(), discovery_datagram::response("a1b2c3d4-e5f6", "Anna's laptop", 39871));
        peer.setDeviceName(std::nullopt);
        QCOMPARE(answer(), nameless);
    }

    void responderIgnoresOwnAndBadRequestsAndKeepsAnswering() {
        const quint16 port = freePort();
        CorvaneBroadcastResponder responder(self, "Me", 4242, loopback, port);
        runTask(responder.start());
        // Replies go to the socket that asked, so a separate sender for the junk shows which
        // datagrams were answered.
        QUdpSocket junkSender;
        QVERIFY(junkSender.bind(loopback, 0));
        for (const QByteArray& junk :
             {QByteArray("\xff\xfe"), QByteArray("[]"), QByteArray("{\"type\":1}"),
              discovery_datagram::request(self), QByteArray(30000, '{')})
            junkSender.writeDatagram(junk, loopback, port);
        QUdpSocket client;
        QVERIFY(client.bind(loopback, 0));
        client.writeDatagram(discovery_datagram::request("peer"), loopback, port);
        QTRY_VERIFY(client.hasPendingDatagrams());
        QCOMPARE(client.receiveDatagram().data(), discovery_datagram::response(self, "Me", 4242));
        // Datagrams are handled in arrival order: an answer to the junk would be here by now.
        QVERIFY(!junkSender.hasPendingDatagrams());
    }

    void bindFailureIsRaised() {
        QUdpSocket holder;
        // Without sharing, the responder cannot bind the same port beside this socket, which
        // forces the failure.
        QVERIFY(holder.bind(loopback, 0, QUdpSocket::DontShareAddress));
        CorvaneBroadcastResponder responder(self, "Me", 39871, loopback, holder.localPort());
        const QString failure = test::failureOf([&] { runTask(responder.start()); });
        QVERIFY2(failure.startsWith(
                     QStringLiteral("Unable to bind UDP port %1").arg(holder.localPort())),
                 qPrintable(failure));
        QVERIFY(!responder.isStarted());

        // The last argument is the address to bind. This one belongs to a range reserved for
        // documentation, so no local interface is expected to hold it and the bind fails.
        CorvaneBroadcastDiscovery discovery(self, loopback, 1, QHostAddress("192.0.2.1"));
        QVERIFY(test::failureOf([&] {
                    runTask(discovery.scan(10ms));
                }).startsWith(QStringLiteral("Unable to bind a UDP socket")));
        // The failed scan left nothing behind: the next one runs.
        CorvaneBroadcastDiscovery working(self, loopback, freePort(), loopback);
        // Nothing listens on this port: a scan without answers gives an empty list, not an error.
        QVERIFY(runTask(working.scan(10ms)).isEmpty());
    }
};

// Sockets and timers need an application object and its event loop, but no display. The moc output
// is included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestBroadcast)
#include "test_broadcast.moc"
