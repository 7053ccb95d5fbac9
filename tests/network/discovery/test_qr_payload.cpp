#include "common/errors.h"
#include "network/discovery/qr/corvane_qr_payload.h"
#include "tests/support/run_task.h"

#include <QtTest>

using namespace corvane;
using test::runTask;

namespace {

using Interfaces = QList<QList<QHostAddress>>;

// One inner list per network interface. The order given is kept, because it decides between
// addresses that rank equally.
Interfaces interfaces(const QList<QStringList>& texts) {
    Interfaces result;
    for (const auto& addresses : texts) {
        QList<QHostAddress> parsed;
        for (const auto& text : addresses)
            parsed << QHostAddress(text);
        result << parsed;
    }
    return result;
}

} // namespace

class TestQrPayload : public QObject {
    Q_OBJECT

private slots:
    void payloadIsExact() {
        const QString id = QStringLiteral("0d6f3c1e-8a9b-4c2d-9e0f-112233445566");
        const auto lister = [] { return interfaces({{"169.254.3.4"}, {"192.168.1.20"}}); };
        // The name shows both encodings at once: "ü" becomes its two UTF-8 bytes, %C3%BC, and the
        // space becomes a plus.
        QCOMPARE(runTask(CorvaneQrPayload::create(id, QStringLiteral("Büro PC"), lister)),
                 "corvane://192.168.1.20?port=39871&deviceId=" + id + "&deviceName=B%C3%BCro+PC");
    }

    void addressChosen_data() {
        QTest::addColumn<QList<QStringList>>("machine");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("link-local skipped")
            << QList<QStringList>{{"169.254.3.4"}, {"192.168.1.20"}} << "192.168.1.20";
        // A private address wins even over a usable public one listed earlier.
        QTest::newRow("private after public")
            << QList<QStringList>{{"203.0.113.5"}, {"10.0.0.7"}} << "10.0.0.7";
        // The preference also holds between two addresses of one interface.
        QTest::newRow("172.16 is private")
            << QList<QStringList>{{"8.8.4.4", "172.16.0.9"}} << "172.16.0.9";
        QTest::newRow("172.31 is private")
            << QList<QStringList>{{"8.8.4.4"}, {"172.31.255.1"}} << "172.31.255.1";
        // Neither address is private (the range is 172.16 to 172.31), so the first listed wins. A
        // range starting at 15 would pick the second.
        QTest::newRow("172.32 is not")
            << QList<QStringList>{{"172.32.0.1", "172.15.0.1"}} << "172.32.0.1";
        QTest::newRow("100.64 is not 10.")
            << QList<QStringList>{{"100.64.0.1"}, {"172.15.0.1"}} << "100.64.0.1";
        // A public address is still better than failing when no private one exists.
        QTest::newRow("only public")
            << QList<QStringList>{{"127.0.0.1", "::1"}, {"198.51.100.7"}} << "198.51.100.7";
        QTest::newRow("loopback range and IPv6 skipped")
            << QList<QStringList>{{"127.8.9.1", "fe80::1", "2001:db8::1"}, {"10.1.1.1"}}
            << "10.1.1.1";
    }
    void addressChosen() {
        QFETCH(QList<QStringList>, machine);
        QFETCH(QString, chosen);
        const auto payload =
            runTask(CorvaneQrPayload::create("id", "n", [machine] { return interfaces(machine); }));
        QCOMPARE(payload.section(u'?', 0, 0), "corvane://" + chosen);
    }

    void noLanAddressFails() {
        // Loopback and link-local addresses of both families: nothing another device could reach,
        // so create throws instead of giving a link without a host.
        const auto lister = [] {
            return interfaces({{"127.0.0.1", "::1"}, {"fe80::2", "169.254.0.1"}});
        };
        CORVANE_VERIFY_THROWS(runTask(CorvaneQrPayload::create("id", "n", lister)), StateError,
                              "No available LAN IPv4 address was found.");
    }

    void queryValuesEncoded_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("kept") << "AZaz09-._~"
                              << "AZaz09-._~";
        QTest::newRow("space") << "a b"
                               << "a+b";
        // A literal plus must become %2B, since a bare plus stands for a space: "c+d" would
        // otherwise read back as "c d".
        QTest::newRow("reserved") << "a&b=c+d%/?#"
                                  << "a%26b%3Dc%2Bd%25%2F%3F%23";
        QTest::newRow("two-byte letter") << "é"
                                         << "%C3%A9";
        // One character held as two UTF-16 units in a QString. It must be encoded as one four-byte
        // UTF-8 sequence, not unit by unit.
        QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x98\x80") << "%F0%9F%98%80";
    }
    void queryValuesEncoded() {
        QFETCH(QString, value);
        QFETCH(QString, encoded);
        QCOMPARE(CorvaneQrPayload::_encodeQueryValue(value), encoded);
    }

    void is172Private_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("isPrivate");
        QTest::newRow("172.16.0.9") << "172.16.0.9" << true;
        QTest::newRow("172.31.255.1") << "172.31.255.1" << true;
        QTest::newRow("172.32.0.1") << "172.32.0.1" << false;
        QTest::newRow("172.15.0.1") << "172.15.0.1" << false;
        // The second part, 16, is in range, but an address needs four parts.
        QTest::newRow("three parts") << "172.16.1" << false;
        QTest::newRow("not numbers") << "172.x.0.1" << false;
    }
    void is172Private() {
        QFETCH(QString, address);
        QFETCH(bool, isPrivate);
        QCOMPARE(CorvaneQrPayload::_is172Private(address), isPrivate);
    }
};

QTEST_GUILESS_MAIN(TestQrPayload)
#include "test_qr_payload.moc"
