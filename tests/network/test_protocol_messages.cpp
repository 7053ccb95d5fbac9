/*
 * Checks the JSON messages that peers exchange: handshake, request and response records must
 * refuse bad input with exact error texts and write exact JSON, the text writer must cut long
 * output correctly, and the in-place reader must give the same values as nlohmann. Slots ending in
 * "_data" fill tables, and the slot of the same name runs once per row. Helpers turn a result or a
 * refusal into one string, so a single comparison covers both. For the reader, nlohmann's own
 * parse of the same text is the expected value, with binary values turned back into arrays before
 * comparing.
 */
#include "common/errors.h"
#include "network/protocol/corvane_handshake.h"
#include "network/protocol/corvane_request.h"
#include "network/protocol/corvane_response.h"
#include "network/protocol/json_message_reader.h"
#include "network/protocol/json_text_writer.h"
#include "tests/support/json_values.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace corvane;
using Json = nlohmann::ordered_json;

namespace {

// The reader's error for `text`, or "" when it reads.
template <typename Record> QString readError(const QString& text) {
    // Only FormatError becomes text. Another exception, such as nlohmann's parse error for a badly
    // typed row, leaves the function, so a broken test row is not mistaken for a refused record.
    try {
        Record::fromJson(Json::parse(text.toStdString()));
        return {};
    } catch (const FormatError& error) {
        return QString::fromUtf8(error.what());
    }
}

// The calling "_data" slot must already have added the columns "json" and "error", in that order,
// as QString. An empty error marks a row that must read.
void addCase(const char* name, const char* json, const char* error) {
    QTest::newRow(name) << QString::fromUtf8(json) << QString::fromUtf8(error);
}

// The value as text (binary values written as arrays), or "invalid".
template <typename Text> QString readInPlace(const Text& text) {
    try {
        return QString::fromStdString(test::canonicalText(readJsonMessage(text)));
    } catch (const FormatError&) {
        return QStringLiteral("invalid");
    }
}

// The UTF-16 reading, which the UTF-8 reading (a sealed message's) must equal.
QString readInPlace(const QString& text) {
    // The explicit template arguments matter: a plain readInPlace(text) would prefer this overload
    // over the template and call itself without end.
    const QString fromUtf16 = readInPlace<QString>(text);
    const QString fromUtf8 = readInPlace<QByteArray>(text.toUtf8());
    // When the two encodings disagree, the result starts with words that are neither JSON nor
    // "invalid", so the caller's comparison fails and shows what the UTF-8 reading gave.
    return fromUtf16 == fromUtf8 ? fromUtf16 : QStringLiteral("UTF-8 read ") + fromUtf8;
}

// Gives the reference reading of the same UTF-16 text. nlohmann parses it without help from the
// reader under test, and its parse makes no binary values, which is why readInPlace has to write
// them as arrays.
QString readAsNlohmann(const QString& text) {
    try {
        // nlohmann accepts a range of char16_t and converts it from UTF-16 itself. The end is
        // begin plus text.size(), which counts 16-bit units and not characters, so a surrogate
        // pair counts as two.
        const auto* begin = reinterpret_cast<const char16_t*>(text.utf16());
        return QString::fromStdString(Json::parse(begin, begin + text.size()).dump());
    } catch (const nlohmann::json::exception&) {
        return QStringLiteral("invalid");
    }
}

} // namespace

// The slots share no fields, so each can run alone and in a different order. The names and types
// given to QFETCH must match the columns added in the matching "_data" slot, or the row fails when
// it runs.
class TestProtocolMessages : public QObject {
    Q_OBJECT

private slots:
    void handshakeReader_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("error");
        const char* valid = "\"deviceId\":\"d\",\"deviceName\":\"n\",\"ownerId\":\"o\"}";
        // Puts a chosen beginning before the same valid identity fields. The head must open the
        // object and end with a comma, since the shared tail starts with a key and closes the
        // brace.
        auto with = [&](const char* head) { return (QByteArray(head) + valid); };
        QTest::newRow("valid") << QString(with("{\"type\":\"handshake\",\"protocolVersion\":1,"))
                               << QString();
        // nlohmann holds 1.0 as a float and 1 as an integer. The version has to be compared by
        // value, so this row reads without error.
        QTest::newRow("version 1.0 is the number 1")
            << QString(with("{\"type\":\"handshake\",\"protocolVersion\":1.0,")) << QString();
        QTest::newRow("other type") << QString(with("{\"type\":\"request\",\"protocolVersion\":1,"))
                                    << "Invalid handshake type";
        // This head has no type and also a wrong version. The type error wins, which fixes the
        // order of the two checks.
        QTest::newRow("type first")
            << QString(with("{\"protocolVersion\":2,")) << "Invalid handshake type";
        QTest::newRow("version 2")
            << QString(with("{\"type\":\"handshake\",\"protocolVersion\":2,"))
            << "Unsupported protocol version: 2";
        // The message shows the version as JSON text: a missing one appears as null, and the
        // string "1" keeps its quotes, so it can be told from the number 1.
        QTest::newRow("no version")
            << QString(with("{\"type\":\"handshake\",")) << "Unsupported protocol version: null";
        QTest::newRow("version text")
            << QString(with("{\"type\":\"handshake\",\"protocolVersion\":\"1\","))
            << "Unsupported protocol version: \"1\"";
        // All three fields are empty here, and the error names deviceId, so that field is checked
        // ahead of the other two.
        addCase("empty deviceId",
                "{\"type\":\"handshake\",\"protocolVersion\":1,\"deviceId\":\"\","
                "\"deviceName\":\"\",\"ownerId\":\"\"}",
                "Invalid deviceId");
        addCase("numeric deviceId",
                "{\"type\":\"handshake\",\"protocolVersion\":1,\"deviceId\":7,"
                "\"deviceName\":\"n\",\"ownerId\":\"o\"}",
                "Invalid deviceId");
        addCase("no deviceName",
                "{\"type\":\"handshake\",\"protocolVersion\":1,\"deviceId\":\"d\","
                "\"ownerId\":\"o\"}",
                "Invalid deviceName");
        addCase("empty ownerId",
                "{\"type\":\"handshake\",\"protocolVersion\":1,\"deviceId\":\"d\","
                "\"deviceName\":\"n\",\"ownerId\":\"\"}",
                "Invalid ownerId");
    }
    void handshakeReader() {
        QFETCH(QString, json);
        QFETCH(QString, error);
        QCOMPARE(readError<CorvaneHandshake>(json), error);
    }

    // One record goes through three states: no capabilities, capabilities without an offer, then
    // capabilities with an offer. The texts are compared in full, so the order of the keys is part
    // of the check.
    void handshakeWriter() {
        // Without capabilities: exactly the first version's message.
        CorvaneHandshake handshake{"d-1", "Desk", "abc", {}, std::nullopt};
        QCOMPARE(QString::fromStdString(handshake.toJson().dump()),
                 QString("{\"type\":\"handshake\",\"protocolVersion\":1,\"deviceId\":\"d-1\","
                         "\"deviceName\":\"Desk\",\"ownerId\":\"abc\"}"));
        QCOMPARE(CorvaneHandshake::fromJson(handshake.toJson()), handshake);
        // "channel" goes out only with its offer.
        handshake.capabilities = CorvaneHandshake::supportedCapabilities();
        // The list assigned above also holds "channel", yet three names are written. The fourth
        // appears further down, once the offer is set, although the list itself is not touched in
        // between.
        QCOMPARE(QString::fromStdString(handshake.toJson().dump()),
                 QString("{\"type\":\"handshake\",\"protocolVersion\":1,\"deviceId\":\"d-1\","
                         "\"deviceName\":\"Desk\",\"ownerId\":\"abc\",\"capabilities\":["
                         "\"cards.keys\",\"attachments.paged\",\"attachments.binary\"]}"));
        QVERIFY(handshake.speaks(CorvaneCapability::attachmentsBinary));
        // With its offer, the private form: no id, name or owner beside it.
        handshake.channel = HandshakeChannelOffer{};
        // Key, nonce and tag each get a different byte, so two fields swapped in the writer would
        // show in the text. Each is 32 bytes long and becomes 64 hex digits.
        handshake.channel->key.fill(0xab);
        handshake.channel->nonce.fill(0x01);
        handshake.channel->tag.fill(0xcd);
        QCOMPARE(
            QString::fromStdString(handshake.toJson().dump()),
            "{\"type\":\"handshake\",\"protocolVersion\":1,\"capabilities\":[\"cards.keys\","
            "\"attachments.paged\",\"attachments.binary\",\"channel\"],\"channel\":{\"key\":\"" +
                QString("ab").repeated(32) + "\",\"nonce\":\"" + QString("01").repeated(32) +
                "\",\"tag\":\"" + QString("cd").repeated(32) + "\"}}");
        // The record still holds "d-1", "Desk" and "abc", but the private form leaves them out.
        // What is read back therefore cannot equal the whole record, and the fields are compared
        // one by one.
        const CorvaneHandshake read = CorvaneHandshake::fromJson(handshake.toJson());
        QVERIFY(read.isPrivate() && read.deviceId.isEmpty() && read.ownerId.isEmpty());
        QCOMPARE(read.channel, handshake.channel);
        QCOMPARE(read.capabilities, handshake.capabilities);
    }

    // The key is only a hint: what is not a list of names reads as none, or as the names in it.
    void handshakeCapabilities_data() {
        QTest::addColumn<QString>("capabilities");
        QTest::addColumn<QStringList>("read");
        QTest::newRow("a string") << "\"cards.keys\"" << QStringList();
        QTest::newRow("null") << "null" << QStringList();
        QTest::newRow("an object") << "{\"cards.keys\":true}" << QStringList();
        // Elements that are not strings are skipped, while a name this program does not know, such
        // as "future.thing", is kept.
        QTest::newRow("mixed") << "[1,\"cards.keys\",null,\"future.thing\"]"
                               << QStringList({"cards.keys", "future.thing"});
        // The channel counts only with an offer that reads.
        QTest::newRow("channel without offer") << "[\"channel\"]" << QStringList();
        // The row closes the list itself and adds a "channel" member after it. That works because
        // the test pastes the row unchanged behind the "capabilities" key. The key here has 2 hex
        // digits where 64 are needed.
        QTest::newRow("channel with a short key")
            << "[\"channel\"],\"channel\":{\"key\":\"ab\",\"nonce\":\"" + QString(64, 'c') + "\"}"
            << QStringList();
        QTest::newRow("channel with a key that is no hex")
            << "[\"channel\"],\"channel\":{\"key\":\"" + QString(64, 'x') + "\",\"nonce\":\"" +
                   QString(64, 'c') + "\"}"
            << QStringList();
        // Key and nonce are the same as in the accepted row below, so the missing tag alone makes
        // the offer unreadable and takes "channel" out of the list.
        QTest::newRow("channel without a tag")
            << "[\"channel\"],\"channel\":{\"key\":\"" + QString(64, 'A') + "\",\"nonce\":\"" +
                   QString(64, '0') + "\"}"
            << QStringList();
        // The key is in upper case and the tag in lower case: hex digits of either case are read.
        QTest::newRow("channel with its offer")
            << "[\"channel\"],\"channel\":{\"key\":\"" + QString(64, 'A') + "\",\"nonce\":\"" +
                   QString(64, '0') + "\",\"tag\":\"" + QString(64, 'f') + "\"}"
            << QStringList({"channel"});
    }
    void handshakeCapabilities() {
        QFETCH(QString, capabilities);
        QFETCH(QStringList, read);
        std::string text = "{\"type\":\"handshake\",\"protocolVersion\":1,\"deviceId\":\"d\","
                           "\"deviceName\":\"n\",\"ownerId\":\"o\",\"capabilities\":";
        text += capabilities.toStdString();
        text += "}";
        const auto json = nlohmann::ordered_json::parse(text);
        // There is no catch here, so the test also shows that a bad hint or a broken offer does
        // not make the whole handshake fail.
        QCOMPARE(CorvaneHandshake::fromJson(json).capabilities, read);
    }

    void requestReader_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("error");
        // The valid row has no payload at all, so leaving it out is allowed. A payload of another
        // kind, such as an array or a number, is refused by rows below.
        addCase("valid", "{\"type\":\"request\",\"requestId\":\"r\",\"action\":\"sync.cards\"}",
                "");
        addCase("other type",
                "{\"type\":\"response\",\"requestId\":\"r\",\"action\":\"sync.cards\"}",
                "Invalid request type");
        // Both the id and the action are wrong, and the id is reported, so it is checked before
        // the action is looked up.
        addCase("empty id before unknown action",
                "{\"type\":\"request\",\"requestId\":\"\",\"action\":\"nope\"}",
                "Invalid requestId");
        addCase("numeric id", "{\"type\":\"request\",\"requestId\":1,\"action\":\"sync.cards\"}",
                "Invalid requestId");
        addCase("empty action", "{\"type\":\"request\",\"requestId\":\"r\",\"action\":\"\"}",
                "Invalid request action");
        addCase("numeric action", "{\"type\":\"request\",\"requestId\":\"r\",\"action\":3}",
                "Invalid request action");
        addCase("array payload",
                "{\"type\":\"request\",\"requestId\":\"r\",\"action\":\"sync.cards\","
                "\"payload\":[]}",
                "Invalid request payload");
        // Payload 5 and action "nope" are both wrong. The payload error comes first, so the lookup
        // of the action name is the later check.
        addCase("payload before action name",
                "{\"type\":\"request\",\"requestId\":\"r\",\"action\":\"nope\",\"payload\":5}",
                "Invalid request payload");
        // The error repeats the name just as it was received. Names match by exact case and in
        // full, so the next row's "sync" does not stand for "sync.vaults" or "sync.cards".
        addCase("action differs in case",
                "{\"type\":\"request\",\"requestId\":\"r\",\"action\":\"Sync.Vaults\"}",
                "Unknown request action: Sync.Vaults");
        addCase("unknown action", "{\"type\":\"request\",\"requestId\":\"r\",\"action\":\"sync\"}",
                "Unknown request action: sync");
    }
    void requestReader() {
        QFETCH(QString, json);
        QFETCH(QString, error);
        QCOMPARE(readError<CorvaneRequest>(json), error);
    }

    void requestPayloadDefaultsAndActions_data() {
        QTest::addColumn<QString>("action");
        // The action travels as an int, which QTest can store in a table and print when a
        // comparison fails.
        QTest::addColumn<int>("value");
        QTest::newRow("sync.vaults") << "sync.vaults" << int(CorvaneRequestAction::syncVaults);
        QTest::newRow("sync.cards") << "sync.cards" << int(CorvaneRequestAction::syncCards);
        QTest::newRow("revision.get") << "revision.get" << int(CorvaneRequestAction::getRevision);
        QTest::newRow("attachment.get")
            << "attachment.get" << int(CorvaneRequestAction::getAttachment);
        QTest::newRow("sync.attachments")
            << "sync.attachments" << int(CorvaneRequestAction::syncAttachments);
    }
    void requestPayloadDefaultsAndActions() {
        QFETCH(QString, action);
        QFETCH(int, value);
        // Each name goes from text to enum and back to text. The value is also compared with the
        // enum itself, because two names swapped in both directions would still survive the round
        // trip.
        const auto request = CorvaneRequest::fromJson({{"type", "request"},
                                                       {"requestId", "r"},
                                                       {"action", action.toStdString()},
                                                       {"payload", nullptr}});
        QCOMPARE(int(request.action), value);
        QCOMPARE(requestActionToString(request.action), action);
        // A null payload reads as an empty object, so code that handles the request can look up
        // keys without testing for null first. It is written out as {} too.
        QCOMPARE(request.payload, Json::object());
        QCOMPARE(QString::fromStdString(request.toJson().dump()),
                 QString("{\"type\":\"request\",\"requestId\":\"r\",\"action\":\"%1\","
                         "\"payload\":{}}")
                     .arg(action));
    }

    void responseReader_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("error");
        // A failed response may have a null error, so "ok" being false does not by itself require
        // an error text.
        addCase("valid", "{\"type\":\"response\",\"requestId\":\"r\",\"ok\":false,\"error\":null}",
                "");
        addCase("other type", "{\"type\":\"request\",\"requestId\":\"r\",\"ok\":true}",
                "Invalid response type");
        addCase("empty id", "{\"type\":\"response\",\"requestId\":\"\",\"ok\":true}",
                "Invalid response requestId");
        // The text "true" is not taken for the boolean, and a missing "ok" gives the same error as
        // one of the wrong type.
        addCase("ok as text", "{\"type\":\"response\",\"requestId\":\"r\",\"ok\":\"true\"}",
                "Invalid response status");
        addCase("no ok", "{\"type\":\"response\",\"requestId\":\"r\"}", "Invalid response status");
        addCase("array payload",
                "{\"type\":\"response\",\"requestId\":\"r\",\"ok\":true,\"payload\":[1]}",
                "Invalid response payload");
        addCase("numeric error",
                "{\"type\":\"response\",\"requestId\":\"r\",\"ok\":false,\"error\":5}",
                "Invalid response error");
    }
    void responseReader() {
        QFETCH(QString, json);
        QFETCH(QString, error);
        QCOMPARE(readError<CorvaneResponse>(json), error);
    }

    void responseWritesErrorOnlyWhenSet() {
        // The null error reads as no error and is not written back, while the payload, absent from
        // this text, is written as an empty object.
        auto response = CorvaneResponse::fromJson(
            Json::parse("{\"type\":\"response\",\"requestId\":\"r\",\"ok\":true,\"error\":null}"));
        QVERIFY(!response.error);
        QCOMPARE(QString::fromStdString(response.toJson().dump()),
                 QString("{\"type\":\"response\",\"requestId\":\"r\",\"ok\":true,\"payload\":{}}"));
        QCOMPARE(QString::fromStdString(CorvaneResponse::failure("r", "No").toJson().dump()),
                 QString("{\"type\":\"response\",\"requestId\":\"r\",\"ok\":false,"
                         "\"payload\":{},\"error\":\"No\"}"));
    }

    void writtenHeadsMatchTrees() {
        JsonTextWriter request;
        CorvaneRequest::writeHead(request, "7-1", CorvaneRequestAction::syncAttachments);
        // The written head stops right after the payload key with the message still open. The
        // caller adds the payload and one more brace: in {"a":1}} the first closes the payload and
        // the second the message.
        request.raw("{\"a\":1}}");
        QCOMPARE(
            Json::parse(request.take().join().toStdString()),
            (CorvaneRequest{"7-1", CorvaneRequestAction::syncAttachments, {{"a", 1}}}.toJson()));
        JsonTextWriter response;
        CorvaneResponse::writeSuccessHead(response, "7-1");
        response.raw("{}}");
        QCOMPARE(
            response.take().join(),
            QByteArray("{\"type\":\"response\",\"requestId\":\"7-1\",\"ok\":true,\"payload\":{}}"));
    }

    void byteArraysAreWrittenAsNumbers() {
        JsonTextWriter writer;
        writer.bytes({});
        writer.raw(" ");
        // The values sit where the number of digits changes: 9 and 10, 99 and 100, and the ends 0
        // and 255. The zero in the middle also shows that a zero byte does not end the data.
        writer.bytes(QByteArray::fromHex("00090a636400ff"));
        QCOMPARE(writer.take().join(), QByteArray("[] [0,9,10,99,100,0,255]"));
        // The length must match what bytes() writes. Here that is 13 digits, 6 commas and 2
        // brackets, 21 in all.
        QCOMPARE(JsonTextWriter::bytesLength(QByteArray::fromHex("00090a636400ff")),
                 qsizetype(QString("[0,9,10,99,100,0,255]").size()));
    }

    // Long text comes in pieces of at most the piece size; a byte array may be cut anywhere,
    // other text (here with characters of several bytes) only between written parts.
    void longTextIsWrittenInPieces() {
        // Each byte 255 takes up to four characters with its comma, so half a piece size of bytes
        // becomes about two pieces of text. Every array in the loop therefore has to be cut at
        // least once.
        const qsizetype count = JsonTextWriter::pieceSize / 2;
        JsonTextWriter writer;
        // The name takes about a third of a piece, so it fits whole into one. The accented letter
        // near its end takes two bytes in UTF-8, which a careless cut could separate.
        const std::string name =
            "\"" + std::string(JsonTextWriter::pieceSize / 3, 'a') + "\u00e9\"";
        QByteArray expected;
        for (int round = 0; round < 3; ++round) {
            writer.raw(name);
            writer.bytes(QByteArray(count, char(255)));
            expected += QByteArray::fromStdString(name) + '[';
            for (qsizetype i = 0; i < count; ++i)
                expected += i > 0 ? ",255" : "255";
            expected += ']';
        }
        const QByteArrayList pieces = writer.take();
        // Three rounds give about seven piece sizes of text, two for each array and a third for
        // each name, so three pieces could not hold it.
        QVERIFY(pieces.size() > 3);
        for (const auto& piece : pieces) {
            QVERIFY(!piece.isEmpty());
            QVERIFY(piece.size() <= JsonTextWriter::pieceSize);
            // Half a character would decode to the replacement character and come back as other
            // bytes, so this round trip fails on a cut inside one.
            QVERIFY(QString::fromUtf8(piece).toUtf8() == piece); // no character cut
        }
        QCOMPARE(pieces.join(), expected);
        // Taking the pieces empties the writer, so a second call finds nothing.
        QVERIFY(writer.take().isEmpty());
    }

    // The compact reading keeps every value a tree would have, bytes under "encryptedData"
    // becoming binary only when each element is a byte.
    void messageReader_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("binary");
        QTest::newRow("bytes") << "{\"a\":{\"encryptedData\":[0,255,7]}}" << true;
        // An empty array has no element to show that it holds bytes, so it is left as an array.
        QTest::newRow("empty stays array") << "{\"a\":{\"encryptedData\":[]}}" << false;
        QTest::newRow("256") << "{\"a\":{\"encryptedData\":[1,256]}}" << false;
        QTest::newRow("negative") << "{\"a\":{\"encryptedData\":[1,-1,2]}}" << false;
        QTest::newRow("text element") << "{\"a\":{\"encryptedData\":[1,\"7\"]}}" << false;
        // 2.0 has the value of a byte but is written as a float. Turning it into a byte would lose
        // that difference, so the whole array stays as it is.
        QTest::newRow("float element") << "{\"a\":{\"encryptedData\":[1,2.0]}}" << false;
        QTest::newRow("nested") << "{\"a\":{\"encryptedData\":[1,[2],{\"b\":3},null]}}" << false;
        QTest::newRow("other key") << "{\"a\":{\"bytes\":[1,2]}}" << false;
        // The key is found inside an array as well, while the plain [1,2] beside that object stays
        // an array.
        QTest::newRow("in array") << "{\"a\":[{\"encryptedData\":[3]},[1,2]]}" << true;
        QTest::newRow("unicode") << QString("{\"n\":\"Gr\u00fc\u00dfe \U0001F389\"}") << false;
    }
    void messageReader() {
        QFETCH(QString, text);
        QFETCH(bool, binary);
        const Json tree = Json::parse(text.toStdString());
        const Json read = readJsonMessage(text);
        const std::string dump = read.dump();
        // nlohmann dumps a binary value as an object with "bytes" and "subtype". Both are looked
        // for because the "other key" row has a real key named "bytes", which the first search
        // alone would take for binary.
        QCOMPARE(dump.find("\"bytes\":[") != std::string::npos &&
                     dump.find("\"subtype\"") != std::string::npos,
                 binary);
        // Written back as arrays, both readings are the same value.
        QCOMPARE(test::withoutBinaries(read), tree);
    }

    // The in-place reader accepts exactly what nlohmann accepts, with the same values.
    void messageReaderAgreesWithNlohmann_data() {
        QTest::addColumn<QString>("text");
        // Many rows sit just at a limit. 18446744073709551615 is the largest unsigned 64-bit
        // integer, and one more no longer fits. 3e-324 rounds to the smallest double, but 2.4e-324
        // rounds to zero. 0.0000001e316 is 1e309, too large for a double although 1e308 would fit.
        // Other rows cover surrogate halves, leading zeros, stray commas, repeated keys and byte
        // arrays that break off or turn out not to be bytes.
        const char* texts[] = {"{}",
                               "[]",
                               " {\"a\" : [ 1 , 2 ] } ",
                               "{\"a\":1e400}",
                               "{\"a\":-0}",
                               "{\"a\":18446744073709551615}",
                               "{\"a\":18446744073709551616}",
                               "{\"a\":-9223372036854775809}",
                               "{\"a\":1.5E-3}",
                               "{\"a\":1e-400}",
                               "{\"a\":-0.00001e-399}",
                               "{\"a\":3e-324}",
                               "{\"a\":2.4e-324}",
                               "{\"a\":0.0000001e316}",
                               "{\"a\":0e99999999999999999999}",
                               "{\"a\":1e-99999999999999999999}",
                               "{\"a\":\"\\ud83c\\udf89\"}",
                               "{\"a\":\"\\ud83c\"}",
                               "{\"a\":\"\\udf89\"}",
                               "{\"a\":\"\\u00e9\\n\\/\"}",
                               "{\"a\":01}",
                               "{\"a\":1.}",
                               "{\"a\":.5}",
                               "{\"a\":+1}",
                               "{\"a\":-}",
                               "{\"a\":tru}",
                               "{\"a\":nul}",
                               "{\"a\":\"x\ny\"}",
                               "{\"a\":\"\\x\"}",
                               "{\"a\" 1}",
                               "{\"a\":1,}",
                               "[1,]",
                               "[,1]",
                               "{\"a\":1}x",
                               "",
                               "  ",
                               "\"s\"",
                               "{\"k\":1,\"k\":2,\"j\":3}",
                               "{1:2}",
                               "{\"encryptedData\":[0255]}",
                               "{\"encryptedData\":[ 1 , 2 ,3 ]}",
                               "{\"encryptedData\":[1,2,]}",
                               "{\"encryptedData\":[1,2",
                               "{\"encryptedData\":[00]}",
                               "{\"encryptedData\":[1e2]}",
                               "{\"encryptedData\":[255,-0]}",
                               "{\"encryptedData\":[[1],2]}",
                               "[{\"encryptedData\":[7]}]",
                               "{\"encryptedData\":{\"encryptedData\":[1]}}",
                               "{\"a\":[true,false,null]}"};
        // The text also serves as the row's name, so a failure shows the input that caused it.
        for (const char* text : texts)
            QTest::newRow(text) << QString::fromUtf8(text);
    }
    void messageReaderAgreesWithNlohmann() {
        QFETCH(QString, text);
        QCOMPARE(readAsNlohmann(text), readInPlace(text));
    }

    // Random edits of a real message: whatever either parser makes of them, both agree.
    void messageReaderAgreesOnMutations() {
        const QString sample = QString::fromUtf8(
            "{\"type\":\"response\",\"requestId\":\"1-2\",\"ok\":true,\"payload\":{\"cards\":"
            "[{\"cardId\":\"c\u00e9\",\"revision\":12,\"x\":-1.5e3,\"encryptedData\":[0,17,255]},"
            "null,false]}}");
        // These are the characters JSON syntax is made of. Edits drawn from them often leave text
        // that is nearly valid, where two parsers are most likely to differ.
        const QString alphabet = "{}[]\",:0123456789-+.eE \\utfnrl";
        // The fixed seed makes every run produce the same texts, so a failure can be repeated.
        QRandomGenerator random(4);
        for (int i = 0; i < 3000; ++i) {
            QString text = sample;
            // The upper bound is exclusive, so each text gets one to three edits. The sample is
            // far longer than that, so the text cannot become empty and there is always a position
            // to pick.
            for (int edits = random.bounded(1, 4); edits > 0; --edits) {
                const int at = random.bounded(int(text.size()));
                const QChar c = alphabet[random.bounded(int(alphabet.size()))];
                switch (random.bounded(3)) {
                case 0:
                    text.remove(at, 1);
                    break;
                case 1:
                    text.insert(at, c);
                    break;
                default:
                    text[at] = c;
                }
            }
            // The one character outside ASCII is a single UTF-16 unit, so no edit can leave half a
            // surrogate pair, and the text converts to UTF-8 without loss for the second reading.
            QCOMPARE(readAsNlohmann(text), readInPlace(text));
        }
    }

    // The UTF-8 reading takes exactly the well-formed UTF-8 that nlohmann takes.
    void messageReaderChecksUtf8_data() {
        // The column holds bytes, because a QString would already have replaced the malformed
        // sequences before the reader saw them.
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("two, three and four bytes")
            << QByteArray("[\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\x89\"]");
        QTest::newRow("bad continuation") << QByteArray("[\"\xc3\x28\"]");
        // C0 AF spells "/" in two bytes, and the next row's E0 80 AF spells it in three. UTF-8
        // allows only the shortest form, so both must be refused.
        QTest::newRow("overlong") << QByteArray("[\"\xc0\xaf\"]");
        QTest::newRow("overlong three") << QByteArray("[\"\xe0\x80\xaf\"]");
        // ED A0 80 would be U+D800, half of a surrogate pair, which UTF-8 may not encode. The next
        // row's F4 90 80 80 would be U+110000, one past the last code point.
        QTest::newRow("surrogate") << QByteArray("[\"\xed\xa0\x80\"]");
        QTest::newRow("past U+10FFFF") << QByteArray("[\"\xf4\x90\x80\x80\"]");
        QTest::newRow("cut short") << QByteArray("[\"\xe2\x82");
        QTest::newRow("lone continuation") << QByteArray("[\"\x80\"]");
        // The bytes are a well-formed character, but JSON allows such characters only inside
        // strings, so it is the grammar that refuses them here.
        QTest::newRow("outside a string") << QByteArray("[\xc3\xa9]");
    }
    void messageReaderChecksUtf8() {
        QFETCH(QByteArray, text);
        QString nlohmann;
        try {
            nlohmann = QString::fromStdString(Json::parse(text.toStdString()).dump());
        } catch (const nlohmann::json::exception&) {
            nlohmann = QStringLiteral("invalid");
        }
        QCOMPARE(readInPlace<QByteArray>(text), nlohmann);
    }

    void deepNestingIsRefusedNotFatal() {
        // A reader that recursed once per bracket without a limit would exhaust the stack, and no
        // catch can handle that. The limit has to leave room for ordinary depth: the 400 levels
        // below must still read, with the same value as nlohmann's.
        QVERIFY_THROWS_EXCEPTION(FormatError, readJsonMessage(QString(100000, u'[')));
        QString deep = QString(400, u'[') + QString(400, u']');
        QCOMPARE(readJsonMessage(deep).dump(), Json::parse(deep.toStdString()).dump());
    }

    void invalidJsonIsAFormatError() {
        // Broken text must surface as FormatError, the type the records throw too, so a caller can
        // handle bad JSON and bad fields in one catch.
        QVERIFY_THROWS_EXCEPTION(FormatError, readJsonMessage(u"{\"a\":"));
        QVERIFY_THROWS_EXCEPTION(FormatError, readJsonMessage(u"not json"));
        QCOMPARE(readJsonMessage(u"[1,2]"), Json::parse("[1,2]"));
    }
};

QTEST_GUILESS_MAIN(TestProtocolMessages)
#include "test_protocol_messages.moc"
