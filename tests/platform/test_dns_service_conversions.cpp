/*
 * Checks the conversions between plain C++ values and the forms used for DNS service discovery:
 * query names, instance names, TXT key/value arrays and IPv4 addresses. Qt Test calls the private
 * slots one after another, and they share no state. The name splitting is table-driven: the slot
 * with the _data suffix fills rows that its partner fetches, once per row.
 */
#include "platform/dns_sd/dns_service_conversions.h"

#include <QtTest>

using namespace corvane::dnsservice;

class TestDnsServiceConversions : public QObject {
    Q_OBJECT

private slots:
    void queryNames() {
        QCOMPARE(browseQueryName(L"_corvane._tcp", L""), std::wstring(L"_corvane._tcp.local"));
        // A trailing dot on the domain is dropped, so "example." gives the suffix ".example" with
        // nothing after it.
        QCOMPARE(browseQueryName(L"_corvane._tcp", L"example."),
                 std::wstring(L"_corvane._tcp.example"));
        QCOMPARE(instanceQueryName(L"Corvane-1a2b3c4d", L"_corvane._tcp", L""),
                 std::wstring(L"Corvane-1a2b3c4d._corvane._tcp.local"));
    }

    void instanceNamesSplit_data() {
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("name"); // empty: not split
        QTest::addColumn<QString>("domain");
        QTest::newRow("plain") << "Corvane-1a2b3c4d._corvane._tcp.local"
                               << "Corvane-1a2b3c4d"
                               << "local";
        QTest::newRow("trailing dot") << "Corvane-1a2b3c4d._corvane._tcp.local."
                                      << "Corvane-1a2b3c4d"
                                      << "local";
        // The split has to happen at the service type, not at the first dot: "Desk v2.1" keeps its
        // own dot.
        QTest::newRow("dots in name") << "Desk v2.1._corvane._tcp.local"
                                      << "Desk v2.1"
                                      << "local";
        QTest::newRow("no domain") << "Corvane-x._corvane._tcp"
                                   << "Corvane-x"
                                   << "";
        QTest::newRow("other type") << "Printer._ipp._tcp.local"
                                    << ""
                                    << "";
        QTest::newRow("type only") << "._corvane._tcp.local"
                                   << ""
                                   << "";
        // The type must end at a label boundary; "_tcpx" merely begins with "_tcp" and is no
        // match.
        QTest::newRow("type as prefix") << "Corvane-x._corvane._tcpx.local"
                                        << ""
                                        << "";
    }
    void instanceNamesSplit() {
        QFETCH(QString, full);
        QFETCH(QString, name);
        QFETCH(QString, domain);
        const auto parts = splitInstanceName(full.toStdWString(), L"_corvane._tcp");
        // Rows with an empty name expect no result at all, so the field checks below run only for
        // names that do split.
        QCOMPARE(parts.has_value(), !name.isEmpty());
        if (parts) {
            QCOMPARE(QString::fromStdWString(parts->name), name);
            QCOMPARE(QString::fromStdWString(parts->domain), domain);
            QCOMPARE(parts->type, std::wstring(L"_corvane._tcp"));
        }
    }

    void txtArraysRoundTrip() {
        const TxtPairs txt{
            {L"version", L"1"}, {L"deviceId", L"abc"}, {L"deviceName", L"B\u00fcro PC"}};
        const auto arrays = toKeyValueArrays(txt);
        QCOMPARE(arrays.keys, (std::vector<std::wstring>{L"version", L"deviceId", L"deviceName"}));
        // These pointers borrow the buffers of the strings in arrays, which must stay alive and
        // unchanged until the call below returns.
        std::vector<const wchar_t*> keys;
        std::vector<const wchar_t*> values;
        for (std::size_t i = 0; i < arrays.keys.size(); ++i) {
            keys.push_back(arrays.keys[i].c_str());
            values.push_back(arrays.values[i].c_str());
        }
        QVERIFY(fromKeyValueArrays(keys.data(), values.data(), 3) == txt);
    }

    void txtArraysFromTheSystemTolerateGaps() {
        // A null key drops its whole pair, so "lost" disappears, while a null value keeps the key
        // "flag" with empty text.
        const wchar_t* keys[] = {L"deviceId", nullptr, L"flag"};
        const wchar_t* values[] = {L"abc", L"lost", nullptr};
        const TxtPairs expected{{L"deviceId", L"abc"}, {L"flag", L""}};
        QVERIFY(fromKeyValueArrays(keys, values, 3) == expected);
        QVERIFY(fromKeyValueArrays(nullptr, values, 3).empty());
        QVERIFY(fromKeyValueArrays(keys, nullptr, 1) == (TxtPairs{{L"deviceId", L""}}));
    }

    void ipv4InNetworkOrder() {
        // Copying the bytes keeps their order in memory whatever the host's endianness; a
        // little-endian machine sees the integer 0x1401A8C0, yet the text must still start with
        // 192.
        const unsigned char bytes[4] = {192, 168, 1, 20};
        std::uint32_t address = 0;
        std::memcpy(&address, bytes, sizeof address);
        QCOMPARE(ipv4Text(address), std::string("192.168.1.20"));
    }

    void pendingStatus() { QCOMPARE(requestPending, 9506ul); }
};

QTEST_GUILESS_MAIN(TestDnsServiceConversions)
#include "test_dns_service_conversions.moc"
