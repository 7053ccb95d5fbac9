/*
 * Checks how sync records are read from JSON and written back, and how sync times turn into text
 * and back. The reader tests are table driven: with() changes one member of a good text, row()
 * pairs the result with the expected error, and readError() runs the record's fromJson() on it. An
 * empty expected error means the text must be accepted. Some rows hold two faults and so fix which
 * check comes first. The writer test compares whole texts, so key order counts. One time test
 * changes the time zone of the process and must put it back before it ends.
 */
#include "common/errors.h"
#include "network/protocol/json_message_reader.h"
#include "network/sync/corvane_sync_attachment.h"
#include "network/sync/corvane_sync_card_revision.h"
#include "network/sync/corvane_sync_meta_attachment.h"
#include "network/sync/corvane_sync_vault.h"
#include "network/sync/sync_time.h"

#include <QScopeGuard>
#include <QtTest>

#include <ctime>

using namespace corvane;
using Json = nlohmann::ordered_json;

namespace {

// The braces are left off so that tests can add members before closing the object. The members
// stand in the order the writers must produce, because writersKeepKeyOrder() compares this very
// text with their output.
const char* const revisionFields =
    "\"cardId\":\"c\",\"vaultId\":\"v\",\"revision\":3,\"createdAt\":\"2024-05-06T07:08:09.010Z\","
    "\"deviceId\":\"d\",\"deviceName\":\"Desk\",\"encryptedData\":[0,255]";
const char* const metaFields =
    "\"attachmentId\":\"a\",\"vaultId\":\"v\",\"name\":\"n.png\",\"mimeType\":\"image/png\","
    "\"size\":12";

// `base` (members without braces) with `member` replaced or, when absent, appended.
QString with(const char* base, const QString& key, const QString& value) {
    // The ordered JSON type keeps members in insertion order, so a replaced member stays in its
    // place and a new one goes to the end.
    Json object = Json::parse("{" + std::string(base) + "}");
    // A null QString removes the member, and removing one that is absent changes nothing. The
    // value is otherwise parsed as JSON, so text needs its own quotes: "\"\"" gives an empty
    // string, while a plain "" would fail to parse.
    if (value.isNull())
        object.erase(key.toStdString());
    else
        object[key.toStdString()] = Json::parse(value.toStdString());
    return QString::fromStdString(object.dump());
}

// Each text is read twice: as a plain tree and as the connection reads frames (compact bytes).
template <typename Record> QString readError(const QString& text) {
    // Both entries start empty, and an entry stays so when its reading succeeds. Only FormatError
    // is caught, so another exception leaves the function and fails the test.
    QString errors[2];
    const Json trees[2] = {Json::parse(text.toStdString()), readJsonMessage(text)};
    for (int i = 0; i < 2; ++i) {
        try {
            Record::fromJson(trees[i]);
        } catch (const FormatError& error) {
            errors[i] = QString::fromUtf8(error.what());
        }
    }
    // A difference is returned as a text that matches no expected error, so the calling QCOMPARE
    // fails and shows both outcomes.
    if (errors[0] != errors[1])
        return QStringLiteral("readings differ: %1 / %2").arg(errors[0], errors[1]);
    return errors[0];
}

// The columns must already exist, "json" first and "error" second, since the values are streamed
// in that order.
void row(const char* name, const QString& json, const char* error) {
    QTest::newRow(name) << json << QString::fromUtf8(error);
}

} // namespace

class TestSyncRecords : public QObject {
    Q_OBJECT

private slots:
    void vaultReader_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("error");
        const char* base = "\"vaultId\":\"v\",\"ownerId\":\"o\",\"name\":\"Home\"";
        row("valid", with(base, "extra", "1"), "");
        row("empty vaultId", with(base, "vaultId", "\"\""), "Invalid vaultId");
        // QString() is null, so with() takes ownerId out; a missing member must give the same kind
        // of error as an empty one.
        row("no ownerId", with(base, "ownerId", QString()), "Invalid ownerId");
        row("empty name", with(base, "name", "\"\""), "Invalid vault name");
        row("numeric name", with(base, "name", "3"), "Invalid vault name");
    }
    void vaultReader() {
        QFETCH(QString, json);
        QFETCH(QString, error);
        QCOMPARE(readError<CorvaneSyncVault>(json), error);
    }

    void cardRevisionReader_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("error");
        row("valid", with(revisionFields, "extra", "null"), "");
        row("empty cardId", with(revisionFields, "cardId", "\"\""), "Invalid cardId");
        row("no vaultId", with(revisionFields, "vaultId", QString()), "Invalid vaultId");
        row("revision 0", with(revisionFields, "revision", "0"), "Invalid revision");
        row("revision text", with(revisionFields, "revision", "\"3\""), "Invalid revision");
        // A float is refused even when its value is whole: 3.0 is not taken as revision 3.
        row("revision float", with(revisionFields, "revision", "3.0"), "Invalid revision");
        // The inner call returns a text in braces; mid(1).chopped(1) strips them so that the outer
        // call can use it as a base. The record then has both an empty deviceId and revision -1,
        // and the error must name the revision, which shows that it is checked first.
        row("revision before the rest",
            with(with(revisionFields, "deviceId", "\"\"").toUtf8().mid(1).chopped(1), "revision",
                 "-1"),
            "Invalid revision");
        row("createdAt not text", with(revisionFields, "createdAt", "5"), "Invalid createdAt");
        row("empty deviceId", with(revisionFields, "deviceId", "\"\""), "Invalid deviceId");
        row("no deviceName", with(revisionFields, "deviceName", QString()), "Invalid deviceName");
        row("no data", with(revisionFields, "encryptedData", QString()), "Invalid encryptedData");
        row("data as text", with(revisionFields, "encryptedData", "\"00ff\""),
            "Invalid encryptedData");
        row("byte 256", with(revisionFields, "encryptedData", "[1,256]"),
            "Invalid encryptedData byte");
        row("byte -1", with(revisionFields, "encryptedData", "[-1]"), "Invalid encryptedData byte");
        row("byte as text", with(revisionFields, "encryptedData", "[\"7\"]"),
            "Invalid encryptedData byte");
        // An empty array is valid data; only a missing member, a value that is no array, or a bad
        // byte is an error.
        row("empty data", with(revisionFields, "encryptedData", "[]"), "");
        // Two faults again: the time is text but not a date, and 300 does not fit a byte. The byte
        // error must win, so the time text is parsed after the bytes are checked. The next row has
        // the bad time alone and gets "Invalid createdAt".
        row("bad time parsed last",
            with(with(revisionFields, "createdAt", "\"yesterday\"").toUtf8().mid(1).chopped(1),
                 "encryptedData", "[300]"),
            "Invalid encryptedData byte");
        row("unparsable time", with(revisionFields, "createdAt", "\"yesterday\""),
            "Invalid createdAt");
    }
    void cardRevisionReader() {
        QFETCH(QString, json);
        QFETCH(QString, error);
        QCOMPARE(readError<CorvaneSyncCardRevision>(json), error);
    }

    void attachmentReaders_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("error");
        row("valid", with(metaFields, "encryptedData", "[1]"), "");
        // Unlike the two ids, the name and the MIME type may be empty, though they must still be
        // strings, as the null and number rows show.
        row("empty name and type",
            with(with(metaFields, "name", "\"\"").toUtf8().mid(1).chopped(1), "mimeType", "\"\""),
            "");
        row("empty attachmentId", with(metaFields, "attachmentId", "\"\""), "Invalid attachmentId");
        row("empty vaultId", with(metaFields, "vaultId", "\"\""), "Invalid vaultId");
        row("name null", with(metaFields, "name", "null"), "Invalid attachment name");
        row("mimeType number", with(metaFields, "mimeType", "1"), "Invalid attachment mimeType");
        row("size -1", with(metaFields, "size", "-1"), "Invalid attachment size");
        row("size float", with(metaFields, "size", "1.5"), "Invalid attachment size");
        row("size 0", with(metaFields, "size", "0"), "");
    }
    void attachmentReaders() {
        QFETCH(QString, json);
        QFETCH(QString, error);
        // The metadata reader must ignore the extra encryptedData of the "valid" row.
        QCOMPARE(readError<CorvaneSyncMetaAttachment>(json), error);
        // The full record checks the same fields first, then its sealed bytes.
        const QString full = with(json.toUtf8().mid(1).chopped(1), "encryptedData", "[1,2]");
        // The added bytes [1,2] are good, so the full record must report just what the metadata
        // reader reported for the same fields.
        QCOMPARE(readError<CorvaneSyncAttachment>(full), error);
    }

    void attachmentDataChecks_data() {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("error");
        // The null string makes with() leave encryptedData out, which metaFields lacks anyway.
        QTest::newRow("missing") << QString() << "Invalid encryptedData";
        QTest::newRow("object") << "{}"
                                << "Invalid encryptedData";
        QTest::newRow("bytes") << "[0,255]"
                               << "";
        QTest::newRow("256") << "[256]"
                             << "Invalid encryptedData byte";
    }
    void attachmentDataChecks() {
        QFETCH(QString, data);
        QFETCH(QString, error);
        QCOMPARE(readError<CorvaneSyncAttachment>(with(metaFields, "encryptedData", data)), error);
    }

    // Each record has two ways out, a JSON tree from toJson() and text pieces from writeJson().
    // Both must give the same bytes as the text that was read, with keys in the same order and no
    // added spaces.
    void writersKeepKeyOrder() {
        const auto revision =
            CorvaneSyncCardRevision::fromJson(Json::parse("{" + std::string(revisionFields) + "}"));
        QCOMPARE(revision.encryptedData, QByteArray::fromHex("00ff"));
        const QString expected = "{" + QString(revisionFields) + "}";
        QCOMPARE(QString::fromStdString(revision.toJson().dump()), expected);
        JsonTextWriter writer;
        revision.writeJson(writer);
        // take() hands over the written pieces, which make up the full text only once joined.
        QCOMPARE(QString::fromUtf8(writer.take().join()), expected);

        const auto attachment = CorvaneSyncAttachment::fromJson(
            Json::parse("{" + std::string(metaFields) + ",\"encryptedData\":[9]}"));
        const QString full = "{" + QString(metaFields) + ",\"encryptedData\":[9]}";
        QCOMPARE(QString::fromStdString(attachment.toJson().dump()), full);
        JsonTextWriter attachmentWriter;
        attachment.writeJson(attachmentWriter);
        QCOMPARE(QString::fromUtf8(attachmentWriter.take().join()), full);
        QCOMPARE(QString::fromStdString(attachment.meta.toJson().dump()),
                 "{" + QString(metaFields) + "}");
        const CorvaneSyncVault vault{"v", "o", "Home"};
        QCOMPARE(QString::fromStdString(vault.toJson().dump()),
                 QString("{\"vaultId\":\"v\",\"ownerId\":\"o\",\"name\":\"Home\"}"));
        // Going to the stored form and back must lose none of the fields that the comparison
        // covers.
        QCOMPARE(CorvaneSyncVault::fromVaultInfo(vault.toVaultInfo()), vault);
    }

    void timesOnTheWire_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero milliseconds")
            << QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC) << "2024-01-02T03:04:05.000Z";
        QTest::newRow("milliseconds") << QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 67), Qt::UTC)
                                      << "2024-01-02T03:04:05.067Z";
        // The offset is 3600 seconds, so 03:04:05 at +01:00 is written as 02:04:05 in UTC.
        QTest::newRow("offset becomes UTC")
            << QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, 3600)
            << "2024-01-02T02:04:05.000Z";
        // Years below 1000 are padded to four digits, so 12 becomes 0012. A year above 9999 takes
        // a sign and six digits, so 12345 becomes +012345.
        QTest::newRow("small year")
            << QDateTime(QDate(12, 1, 2), QTime(3, 4, 5), Qt::UTC) << "0012-01-02T03:04:05.000Z";
        QTest::newRow("large year") << QDateTime(QDate(12345, 1, 2), QTime(3, 4, 5), Qt::UTC)
                                    << "+012345-01-02T03:04:05.000Z";
    }
    void timesOnTheWire() {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(syncTimeToString(time), text);
    }

    void timesAreReadIntoUtc() {
        // 03:04:05.678 at two hours ahead of UTC is 01:04:05.678 in UTC.
        QCOMPARE(*syncTimeFromString("2024-01-02T03:04:05.678+02:00"),
                 QDateTime(QDate(2024, 1, 2), QTime(1, 4, 5, 678), Qt::UTC));
        {
            // No zone means local time: under a zone of the test's own (UTC+05:30, no
            // daylight saving), as a machine on UTC would pass without reading the zone.
            const bool hadZone = qEnvironmentVariableIsSet("TZ");
            const QByteArray zone = qgetenv("TZ");
            // The sign in a POSIX zone text is reversed: -05:30 lies east of Greenwich. Local
            // 03:04:05 on 2 January is therefore 21:34:05 UTC on 1 January. tzset() makes the C
            // library take up the new value.
            qputenv("TZ", "XST-05:30");
            tzset();
            // QCOMPARE returns from the function on failure, so a guard restores the zone on that
            // path too. hadZone tells an unset variable from an empty one, which qgetenv() alone
            // does not.
            const auto restore = qScopeGuard([&] {
                if (hadZone)
                    qputenv("TZ", zone);
                else
                    qunsetenv("TZ");
                tzset();
            });
            QCOMPARE(*syncTimeFromString("2024-01-02T03:04:05"),
                     QDateTime(QDate(2024, 1, 1), QTime(21, 34, 5), Qt::UTC));
        }
        // QDateTime compares moments rather than time specs, so the spec needs a check of its own.
        QCOMPARE(syncTimeFromString("2024-01-02T03:04:05.000Z")->timeSpec(), Qt::UTC);
        QVERIFY(!syncTimeFromString("2024-13-02T03:04:05Z"));
    }

    // Six-digit years beyond what the calendar types count: refused, never read as another.
    void timesBeyondTheRangeAreRefused_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::newRow("last year that fits") << "+032767-12-31T23:59:59.999999Z" << true;
        QTest::newRow("first year past it") << "+032768-01-01T00:00:00Z" << false;
        // The year -32768 would fit a signed 16-bit number, yet it must be refused.
        QTest::newRow("first year before it") << "-032768-12-31T00:00:00Z" << false;
        QTest::newRow("far future") << "+999999-12-31T23:59:59.999Z" << false;
        QTest::newRow("far past") << "-999999-01-01T00:00:00Z" << false;
        // The refusal must hold for text without a zone and for text with an offset as well, not
        // just for text that is already in UTC.
        QTest::newRow("far future, local time") << "+999999-06-01T00:00:00" << false;
        QTest::newRow("far future, offset") << "+999999-06-01T00:00:00-13:00" << false;
    }
    void timesBeyondTheRangeAreRefused() {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        const auto time = syncTimeFromString(text);
        QCOMPARE(time.has_value(), reads);
        // The optional is empty in the refused rows, so it is read only here. Digits past the
        // milliseconds are cut, not rounded: .999999 comes back as .999, where rounding up would
        // step into year 32768.
        if (reads)
            QCOMPARE(syncTimeToString(*time), QString("+032767-12-31T23:59:59.999Z"));
    }
};

QTEST_GUILESS_MAIN(TestSyncRecords)
#include "test_sync_records.moc"
