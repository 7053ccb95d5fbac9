/*
 * Table rows and fixed values pin the conversions between hex text, integers, strings and bytes,
 * including the exact error text for bad input. A slot whose name ends in _data fills the rows,
 * and Qt Test runs the slot of the same name once per row.
 */
#include "common/errors.h"
#include "corvane_crypto/src/bytes/bytes.h"
#include "tests/support/run_task.h"

#include <QtTest>

using namespace corvane;

class TestBytes : public QObject {
    Q_OBJECT

private slots:
    void hexRoundTrip_data() {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("empty") << "" << QByteArray() << "";
        // Upper-case digits are accepted on input, but output is lower case, which is why the row
        // needs a canonical form: "0aFF" comes back as "0aff".
        QTest::newRow("mixed case") << "0aFF" << QByteArray("\x0a\xff", 2) << "0aff";
        QTest::newRow("zero byte") << "00" << QByteArray(1, '\0') << "00";
        QTest::newRow("all digits")
            << "0123456789abcdef" << QByteArray("\x01\x23\x45\x67\x89\xab\xcd\xef", 8)
            << "0123456789abcdef";
    }
    void hexRoundTrip() {
        QFETCH(QString, hex);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, canonical);
        QCOMPARE(hexToBytes(hex), bytes);
        QCOMPARE(bytesToHex(bytes), canonical);
    }

    void badHex_data() {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("message");
        QTest::newRow("one digit") << "a"
                                   << "Invalid hex string length";
        QTest::newRow("odd length") << "abc"
                                    << "Invalid hex string length";
        QTest::newRow("not hex") << "zz"
                                 << "Invalid hex string";
        // Both characters of "+f" and "0 " would pass a lenient number parser, so these rows
        // demand two real hex digits per byte.
        QTest::newRow("sign") << "+f"
                              << "Invalid hex string";
        QTest::newRow("space") << "0 "
                               << "Invalid hex string";
    }
    void badHex() {
        QFETCH(QString, hex);
        QFETCH(QString, message);
        CORVANE_VERIFY_THROWS(hexToBytes(hex), FormatError, message);
    }

    void bigEndian() {
        QCOMPARE(uint64Be(0), QByteArray(8, '\0'));
        // The length is given because the literal starts with zero bytes and would otherwise be
        // cut at the first one. 258 is 1 * 256 + 2, hence the final bytes 01 02.
        QCOMPARE(uint64Be(258), QByteArray("\0\0\0\0\0\0\x01\x02", 8));
        QCOMPARE(uint64Be(INT64_MAX), QByteArray("\x7f\xff\xff\xff\xff\xff\xff\xff", 8));
        QCOMPARE(uint32Be(1), QByteArray("\0\0\0\x01", 4));
        CORVANE_VERIFY_THROWS(uint64Be(-1), ArgumentError, "must be non-negative");
    }

    void utf8() { QCOMPARE(utf8Bytes(u"Bü"), QByteArray("B\xc3\xbc")); }
};

QTEST_GUILESS_MAIN(TestBytes)
#include "test_bytes.moc"
