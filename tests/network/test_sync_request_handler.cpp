/*
 * Runs the sync request handler against a real node and a fake socket, and compares its answers
 * with the expected text. answer() builds a request, lets the handler finish and returns what was
 * sent, while thrown() catches the faults that leave the handler as exceptions instead of error
 * responses. Each test starts with a new node holding one vault, one card revision and two
 * attachments, which init() stores. The tests check which incoming records are stored, which are
 * skipped and which stop a request, and how large attachments are paged or streamed. The last ones
 * call the node's source directly to show that stored attachments are not overwritten.
 */
#include "network/protocol/json_message_reader.h"
#include "tests/network/fake_transport.h"
#include "tests/network/sync_node.h"
#include "tests/support/console_capture.h"

#include <QFile>
#include <QtTest>

using namespace corvane;
using namespace corvane::test;
using Json = nlohmann::ordered_json;

namespace {

// The node is created for this owner, so vault entries carrying another ownerId count as foreign.
const QString owner = "owner-1";
// init() saves this revision, and answers repeat it character for character, so its key order and
// spacing must match what the handler writes.
const char* const revisionJson =
    "{\"cardId\":\"c\",\"vaultId\":\"v\",\"revision\":1,\"createdAt\":\"2023-11-14T22:13:20.000Z\","
    "\"deviceId\":\"device-a\",\"deviceName\":\"Desk\",\"encryptedData\":[1,2,255]}";

// A socket that puts each part of a message on the wire as it comes; its peer takes the bytes
// when the test says so.
class StreamingTransport : public FakeTransport {
public:
    // The size of each part in the order it was sent; the streaming test counts the entries to see
    // how far the handler has got.
    QList<qsizetype> parts;
    // The text of the message under way; it is empty between messages.
    QByteArray message;
    // Bytes sent that the peer has not taken yet. It only grows until peerTakesAll() sets it back
    // to zero, so the test decides when the handler may go on.
    qint64 untaken = 0;

    void sendTextPart(QByteArrayList utf8Pieces, bool last) override {
        const QByteArray part = utf8Pieces.join();
        parts.append(part.size());
        message += part;
        untaken += part.size();
        // The last part completes the message. std::exchange empties the buffer in the same step,
        // so the next message starts from nothing.
        if (last)
            sent.append(QString::fromUtf8(std::exchange(message, {})));
    }
    // Answers true only while no text of an unfinished message is held, since parts already on the
    // wire cannot be taken back.
    bool dropTextParts() override { return message.isEmpty(); }
    qint64 pendingOutput() const override { return untaken; }
    void peerTakesAll() {
        // The count must be zero before the signal goes out, because a slot called directly may
        // ask pendingOutput() at once.
        untaken = 0;
        emit activity();
    }
};

// The digest as docs/protocol.md states it, written here without the product's code: SHA-256
// of the lines sorted by their bytes, each ended by a line feed.
QString digestOf(QList<QByteArray> lines) {
    // The list is taken by value, so sorting leaves the caller's list alone and the order in which
    // lines are passed does not matter.
    std::sort(lines.begin(), lines.end());
    QByteArray text;
    // The last line gets its line feed too: two ids are hashed as "att-1", a line feed, "att-2"
    // and a line feed, with the quotes included.
    for (const QByteArray& line : lines)
        text += line + '\n';
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

} // namespace

class TestSyncRequestHandler : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncNode> m_node;
    // Not owned: the connection holds the transport, so this pointer is valid only from init()
    // until cleanup() resets the connection.
    FakeTransport* m_transport = nullptr;
    // Declared after the node, so it is also destroyed before it if cleanup() did not run.
    std::unique_ptr<CorvaneConnection> m_connection;

    // The handler's answer to `action` with `payload`, as sent.
    QString answer(const QString& action, const QString& payload) {
        // The action is pasted in without escaping and the payload must already be JSON text. The
        // request id is fixed at "r", which success() and failure() expect in the response.
        const auto request = CorvaneRequest::fromJson(
            Json::parse("{\"type\":\"request\",\"requestId\":\"r\",\"action\":\"" +
                        action.toStdString() + "\",\"payload\":" + payload.toStdString() + "}"));
        // Messages of an earlier call are dropped here, so the count below covers this request
        // alone. Binary messages are not cleared; a test that sends several pages must do that
        // itself.
        m_transport->sent.clear();
        runTask(m_node->handler.handle(m_connection.get(), request));
        // A request must get exactly one text message. With none or several, the count is returned
        // instead, so the caller's comparison fails and shows the number.
        return m_transport->sent.size() == 1
                   ? m_transport->sent.first()
                   : QStringLiteral("%1 answers").arg(m_transport->sent.size());
    }
    // An error response still carries an empty payload object. The text is compared whole, so the
    // order of the members matters here and in success().
    QString failure(const QString& error) {
        return "{\"type\":\"response\",\"requestId\":\"r\",\"ok\":false,\"payload\":{},\"error\":"
               "\"" +
               error + "\"}";
    }
    QString success(const QString& payload) {
        return "{\"type\":\"response\",\"requestId\":\"r\",\"ok\":true,\"payload\":" + payload +
               "}";
    }
    // Returns the message of an exception that leaves the handler, or a null string when it
    // returns normally. An error that is sent as a response therefore does not show up here.
    QString thrown(const QString& action, const QString& payload) {
        try {
            answer(action, payload);
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    }

private slots:
    void init() {
        m_node = std::make_unique<SyncNode>("device-a", owner);
        // The raw pointer has to be taken before the move, because the local owner is empty
        // afterwards.
        auto transport = std::make_unique<FakeTransport>();
        m_transport = transport.get();
        m_connection = std::make_unique<CorvaneConnection>(std::move(transport));
        m_node->addVault("v", "Vault");
        // Written straight to the card store rather than sent as a request, so the test data does
        // not depend on the code under test.
        runTask(m_node->cards.saveRevision(
            CorvaneSyncCardRevision::fromJson(Json::parse(revisionJson)).toCard()));
        // The length is given because the first byte is zero; without it the literal would be read
        // as an empty C string.
        m_node->addAttachment("v", "att-1", QByteArray("\x00\x01", 2));
        m_node->addAttachment("v", "att-2", QByteArray("\x07", 1));
    }
    void cleanup() {
        // The connection goes first, while the node that served it still exists.
        m_connection.reset();
        m_node.reset();
    }

    void answers_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("error"); // or the success payload, when it starts with "{"
        // The closing brace is left off so that a row can either close the object or append
        // encryptedData. The size is 0 although the file holds two bytes: the answers repeat the
        // size in the stored record and do not measure the file.
        const QString meta1 =
            "{\"attachmentId\":\"att-1\",\"vaultId\":\"v\",\"name\":\"att-1.bin\","
            "\"mimeType\":\"application/octet-stream\",\"size\":0";
        const QString meta2 =
            "{\"attachmentId\":\"att-2\",\"vaultId\":\"v\",\"name\":\"att-2.bin\","
            "\"mimeType\":\"application/octet-stream\",\"size\":0";
        // An unknown action is answered with an error response, not with an exception.
        QTest::newRow("revision.get") << "revision.get"
                                      << "{}"
                                      << "Unsupported sync action";
        QTest::newRow("attachment.get") << "attachment.get"
                                        << "{\"attachmentId\":\"att-1\"}"
                                        << "Unsupported sync action";
        QTest::newRow("vaults missing") << "sync.vaults"
                                        << "{}"
                                        << "Invalid vaults payload";
        QTest::newRow("vaults object") << "sync.vaults"
                                       << "{\"vaults\":{}}"
                                       << "Invalid vaults payload";
        // An empty list is valid, and the answer names the vault the node holds.
        QTest::newRow("no vaults sent")
            << "sync.vaults"
            << "{\"vaults\":[]}"
            << "{\"vaults\":[{\"vaultId\":\"v\",\"ownerId\":\"owner-1\",\"name\":\"Vault\"}]}";
        QTest::newRow("cards without vault") << "sync.cards"
                                             << "{\"cards\":[]}"
                                             << "Invalid vaultId";
        QTest::newRow("cards empty vault") << "sync.cards"
                                           << "{\"vaultId\":\"\",\"cards\":[]}"
                                           << "Invalid vaultId";
        QTest::newRow("cards missing") << "sync.cards"
                                       << "{\"vaultId\":\"v\"}"
                                       << "Invalid cards payload";
        // The entries 7 and "x" are not objects and are passed over without an error. The answer
        // brings the stored revision, which the requester did not list.
        QTest::newRow("cards answered")
            << "sync.cards"
            << "{\"vaultId\":\"v\",\"cards\":[7,\"x\"]}"
            << "{\"vaultId\":\"v\",\"cards\":[" + QString(revisionJson) + "]}";
        // A vault the node does not know gives an empty list, not an error.
        QTest::newRow("unknown vault") << "sync.cards"
                                       << "{\"vaultId\":\"w\",\"cards\":[]}"
                                       << "{\"vaultId\":\"w\",\"cards\":[]}";
        QTest::newRow("attachments vault number") << "sync.attachments"
                                                  << "{\"vaultId\":5,\"attachments\":[]}"
                                                  << "Invalid vaultId";
        QTest::newRow("attachments missing") << "sync.attachments"
                                             << "{\"vaultId\":\"v\"}"
                                             << "Invalid attachments";
        // The requester has both attachments already, so there is nothing to send.
        QTest::newRow("all attachments listed")
            << "sync.attachments"
            << "{\"vaultId\":\"v\",\"attachments\":[" + meta1 + "}," + meta2 + "}]}"
            << "{\"vaultId\":\"v\",\"attachments\":[]}";
        // The number 1 is passed over, att-2 counts as present, and att-1 is sent with its two
        // bytes.
        QTest::newRow("one listed")
            << "sync.attachments"
            << "{\"vaultId\":\"v\",\"attachments\":[" + meta2 + "},1]}"
            << "{\"vaultId\":\"v\",\"attachments\":[" + meta1 + ",\"encryptedData\":[0,1]}]}";
        // An id listed under vault "w" does not count as present in "v", so both attachments are
        // sent.
        QTest::newRow("listed for another vault")
            << "sync.attachments"
            << "{\"vaultId\":\"v\",\"attachments\":[" + QString(meta2).replace("\"v\"", "\"w\"") +
                   "}]}"
            << "{\"vaultId\":\"v\",\"attachments\":[" + meta1 + ",\"encryptedData\":[0,1]}," +
                   meta2 + ",\"encryptedData\":[7]}]}";
    }
    void extensionAnswers_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("error"); // or the success payload, when it starts with "{"
        // A card key is hashed as its compact JSON array of card id, revision and device id. An
        // attachment is hashed as its id alone, as a JSON string with its quotes.
        const QString keys = digestOf({"[\"c\",1,\"device-a\"]"});
        const QString ids = digestOf({"\"att-1\"", "\"att-2\""});
        QTest::newRow("keys, other digest")
            << "cards.keys"
            << "{\"vaultId\":\"v\",\"digest\":\"0\"}"
            << "{\"vaultId\":\"v\",\"digest\":\"" + keys + "\",\"keys\":[[\"c\",1,\"device-a\"]]}";
        // When the digests agree, both sides hold the same keys, so the answer repeats the digest
        // and leaves the key list out.
        QTest::newRow("keys, same digest") << "cards.keys"
                                           << "{\"vaultId\":\"v\",\"digest\":\"" + keys + "\"}"
                                           << "{\"vaultId\":\"v\",\"digest\":\"" + keys + "\"}";
        QTest::newRow("keys, no vault") << "cards.keys"
                                        << "{\"digest\":\"0\"}"
                                        << "Invalid vaultId";
        // Just the middle key is stored. The first differs in revision and the last in device, and
        // both are left out without an error, so a key must match in all three parts.
        QTest::newRow("exchange")
            << "cards.exchange"
            << "{\"vaultId\":\"v\",\"cards\":[],\"want\":[[\"c\",2,\"device-a\"],"
               "[\"c\",1,\"device-a\"],[\"c\",1,\"device-b\"]]}"
            << "{\"vaultId\":\"v\",\"cards\":[" + QString(revisionJson) + "]}";
        QTest::newRow("exchange without want") << "cards.exchange"
                                               << "{\"vaultId\":\"v\",\"cards\":[]}"
                                               << "Invalid cards payload";
        QTest::newRow("exchange without cards") << "cards.exchange"
                                                << "{\"vaultId\":\"v\",\"want\":[]}"
                                                << "Invalid cards payload";
        // The digest is optional in this request; without one the full list is sent.
        QTest::newRow("list") << "attachments.list"
                              << "{\"vaultId\":\"v\"}"
                              << "{\"vaultId\":\"v\",\"digest\":\"" + ids +
                                     "\",\"attachments\":[{\"attachmentId\":\"att-1\",\"size\":0},"
                                     "{\"attachmentId\":\"att-2\",\"size\":0}]}";
        QTest::newRow("list, same digest") << "attachments.list"
                                           << "{\"vaultId\":\"v\",\"digest\":\"" + ids + "\"}"
                                           << "{\"vaultId\":\"v\",\"digest\":\"" + ids + "\"}";
        // Without "binary" the bytes come as a number array within the response. The unknown id,
        // the repeated id and the number 3 are all dropped, so "sent" names att-2 once and "more"
        // stays false.
        QTest::newRow("fetch as text")
            << "attachments.fetch"
            << "{\"vaultId\":\"v\",\"attachmentIds\":[\"att-2\",\"nope\",\"att-2\",3]}"
            << "{\"vaultId\":\"v\",\"sent\":[\"att-2\"],\"more\":false,\"attachments\":["
               "{\"attachmentId\":\"att-2\",\"vaultId\":\"v\",\"name\":\"att-2.bin\","
               "\"mimeType\":\"application/octet-stream\",\"size\":0,\"encryptedData\":[7]}]}";
        QTest::newRow("fetch without ids") << "attachments.fetch"
                                           << "{\"vaultId\":\"v\",\"attachmentIds\":\"att-1\"}"
                                           << "Invalid attachmentIds";
    }
    void extensionAnswers() {
        QFETCH(QString, action);
        QFETCH(QString, payload);
        QFETCH(QString, error);
        QCOMPARE(answer(action, payload), error.startsWith(u'{') ? success(error) : failure(error));
        // None of these requests asks for binary, so no binary message may appear, not even for a
        // fetch.
        QVERIFY(m_transport->sentBinary.isEmpty());
    }

    // The revision in the key is the text "1" rather than a number. Unlike an unknown key, which
    // is left out, such a key ends the whole request with an exception.
    void aCardKeyThatDoesNotReadFailsTheExchange() {
        QCOMPARE(thrown("cards.exchange",
                        "{\"vaultId\":\"v\",\"cards\":[],\"want\":[[\"c\",\"1\",\"device-a\"]]}"),
                 QString("Invalid card key"));
    }

    // A binary page: each attachment a message of its own, in the order asked, then the
    // response; a page holds one attachment beyond the bound only when it is its first.
    void aBinaryPageStopsAtItsBound() {
        // This is 20 MiB, or 20971520 bytes. One such attachment fits a page next to att-2, whose
        // stated size is 0, but two would come to 40 MiB. The files hold five bytes each, so it
        // must be the stated size that ends the page.
        const qint64 large = qint64(20) << 20; // stated; the files stay small
        for (const QString id : {"big-1", "big-2"}) {
            runTask(m_node->storage.write(id, id.toUtf8()));
            runTask(m_node->attachments.saveAttachment({id, "v", id, "text/plain", large}));
        }
        // att-1 is small and would still fit, but the page ends at the first attachment that does
        // not, so the order asked is kept. "more" tells the requester to ask again for the ids
        // missing from "sent".
        QCOMPARE(answer("attachments.fetch",
                        "{\"vaultId\":\"v\",\"binary\":true,\"attachmentIds\":[\"att-2\","
                        "\"big-1\",\"big-2\",\"att-1\"]}"),
                 success("{\"vaultId\":\"v\",\"sent\":[\"att-2\",\"big-1\"],\"more\":true}"));
        QCOMPARE(m_transport->sentBinary.size(), 2);
        QStringList received;
        for (const QByteArray& message : m_transport->sentBinary) {
            // A 4-byte big-endian length, the JSON header, the sealed bytes.
            const quint32 length = qFromBigEndian<quint32>(message.constData());
            // The header takes up length bytes after the 4-byte prefix, so the sealed bytes begin
            // at 4 + length.
            const Json header = Json::parse(message.mid(4, length).toStdString());
            // The header repeats the request id, which ties a binary message to the request it
            // answers.
            QCOMPARE(QString::fromStdString(header["requestId"].get<std::string>()), QString("r"));
            const QString id = QString::fromStdString(header["attachmentId"].get<std::string>());
            QCOMPARE(message.mid(4 + length), runTask(m_node->storage.read(id)));
            received << id;
        }
        QCOMPARE(received, QStringList({"att-2", "big-1"}));
        // Alone, a page takes an attachment larger than its bound.
        m_transport->sentBinary.clear();
        // The page takes big-2 because it comes first, and leaves big-1, which would bring the
        // total to 40 MiB.
        QCOMPARE(
            answer("attachments.fetch",
                   "{\"vaultId\":\"v\",\"binary\":true,\"attachmentIds\":[\"big-2\",\"big-1\"]}"),
            success("{\"vaultId\":\"v\",\"sent\":[\"big-2\"],\"more\":true}"));
        QCOMPARE(m_transport->sentBinary.size(), 1);
    }

    void answers() {
        QFETCH(QString, action);
        QFETCH(QString, payload);
        QFETCH(QString, error);
        // An expected text that starts with a brace is a success payload; anything else is the
        // error of a failed response.
        QCOMPARE(answer(action, payload), error.startsWith(u'{') ? success(error) : failure(error));
    }

    void vaultsOfThisOwnerAreStoredUntilABadOne() {
        const QString known = "0a000000-0000-4000-8000-000000000001";
        const QString fresh = "0b000000-0000-4000-8000-000000000002";
        m_node->addVault(known, "Known");
        // Attached after addVault(), so the write that stores the known vault is not counted.
        QSignalSpy written(&m_node->vaults, &CorvaneVaultStore::changed);
        const QString payload =
            "{\"vaults\":[1,{\"vaultId\":\"0f000000-0000-4000-8000-000000000003\",\"ownerId\":"
            "\"owner-2\",\"name\":\"F\"},{\"vaultId\":\"" +
            known + "\",\"ownerId\":\"owner-1\",\"name\":\"Renamed\"},{\"vaultId\":\"" + fresh +
            "\",\"ownerId\":\"owner-1\",\"name\":\"New\"},{\"vaultId\":\"z\",\"ownerId\":"
            "\"owner-1\",\"name\":\"\"}]}";
        // The entries are read in order: the number is passed over, the vault of owner-2 is
        // skipped, the known vault is renamed and the new one is added. The last entry has an
        // empty name, which does not read and ends the request with an exception.
        QCOMPARE(thrown("sync.vaults", payload), QString("Invalid vault name"));
        const auto vaults = runTask(m_node->vaults.loadAll());
        // The three are "v" from init(), the known vault and the new one; the entries before the
        // bad one were stored in spite of the exception.
        QCOMPARE(vaults.size(), 3);
        QCOMPARE(vaults[1], (CorvaneVaultInfo{known, owner, "Renamed"}));
        QCOMPARE(vaults[2], (CorvaneVaultInfo{fresh, owner, "New"}));
        QCOMPARE(written.size(), 1); // one registry write for the request
    }

    void vaultEntriesACreateWouldNotMakeAreRefused_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fault"); // empty: stored
        const QString uuid = "0c000000-0000-4000-8000-00000000000d";
        const QString badId = "its id is not a lower-case UUID";
        // An id that is a path must never be stored, whatever the rest of the entry looks like.
        QTest::newRow("path") << "../../evil-vault"
                              << "Evil" << badId;
        QTest::newRow("upper case") << uuid.toUpper() << "Upper" << badId;
        QTest::newRow("braces") << "{" + uuid + "}"
                                << "Braces" << badId;
        QTest::newRow("blank name") << uuid << "  "
                                    << "its name is blank";
        // The limit is 1000 characters: 1001 are refused here, and exactly 1000 are stored in the
        // next row.
        QTest::newRow("long name")
            << uuid << QString(1001, u'n') << "its name is longer than 1000 characters";
        QTest::newRow("longest name") << uuid << QString(1000, u'n') << QString();
    }
    void vaultEntriesACreateWouldNotMakeAreRefused() {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, fault);
        ConsoleCapture console;
        // The entry carries the node's own owner, so only its id or name can be the reason for a
        // refusal.
        const CorvaneSyncVault entry{id, owner, name};
        const QString payload = QString::fromStdString(nlohmann::ordered_json{
            {"vaults", nlohmann::ordered_json::array(
                           {entry.toJson()})}}.dump());
        // A refused entry does not fail the request, unlike an entry that does not read. It is
        // skipped, and one console line says why.
        QVERIFY(answer("sync.vaults", payload).contains("\"ok\":true"));
        QCOMPARE(m_node->vaultIds().contains(id), fault.isEmpty());
        QCOMPARE(console.lines(),
                 fault.isEmpty() ? QStringList()
                                 : QStringList{"Corvane sync skipped vault " + id + ": " + fault});
    }

    void storedRevisionsAreNeverReplaced() {
        const auto json = [](const Card& row) {
            return QString::fromStdString(CorvaneSyncCardRevision::fromCard(row).toJson().dump());
        };
        // The stored revision's key with other bytes that open: the stored row stays.
        const QString differentData = json(m_node->sealedRevision("v", "c", 1));
        const QString otherVault = json(m_node->sealedRevision("w", "d", 1));
        const QString newOne = json(m_node->sealedRevision("v", "c", 2));
        // Bytes that do not open are not stored at all.
        const QString junk = QString(revisionJson).replace("\"c\"", "\"j\"");
        // Of the four records only the third is stored. The first has a key that is already taken,
        // the second belongs to vault "w" while the request is for "v", and the last has bytes
        // that do not open.
        answer("sync.cards", "{\"vaultId\":\"v\",\"cards\":[" + differentData + "," + otherVault +
                                 "," + newOne + "," + junk + "]}");
        const auto rows = m_node->revisions("v");
        // The rows come newest first, so index 1 is revision 1, which must still have its original
        // bytes 1, 2 and 255.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1].encryptedData, QByteArray("\x01\x02\xff"));
        QCOMPARE(rows[0].revision, 2);
        QVERIFY(m_node->revisions("w").isEmpty());

        // Records read before a bad one are stored; the bad one fails the request.
        const QString third = json(m_node->sealedRevision("v", "c", 3));
        // The second record has a cardId but no vaultId, so the reader stops there. Revision 3
        // came before it and stays stored, which makes three rows.
        QCOMPARE(thrown("sync.cards",
                        "{\"vaultId\":\"v\",\"cards\":[" + third + ",{\"cardId\":\"c\"}]}"),
                 QString("Invalid vaultId"));
        QCOMPARE(m_node->revisions("v").size(), 3);
    }

    void onlyTheFilesTheRequesterLacksAreRead() {
        // With the file gone, a request that tries to read att-2 must fail, which shows whether
        // the handler reads it.
        QVERIFY(QFile::remove(m_node->storage.folder() + "/att-2.bin"));
        const QString listed =
            "{\"vaultId\":\"v\",\"attachments\":[{\"attachmentId\":\"att-2\",\"vaultId\":\"v\","
            "\"name\":\"\",\"mimeType\":\"\",\"size\":1}]}";
        QVERIFY(answer("sync.attachments", listed).contains("\"ok\":true"));
        // Nothing is listed now, so att-2 has to be read, and the error names the missing file.
        QVERIFY(thrown("sync.attachments", "{\"vaultId\":\"v\",\"attachments\":[]}")
                    .contains("att-2.bin"));
    }

    // Each file goes to the socket before the next is read, and the next waits while the peer
    // has not taken the earlier ones; a message sent meanwhile follows the answer.
    void attachmentsAreHandedOnOneFileAtATime() {
        // 3 << 20 is 3145728 bytes. Each byte is written as "200" and a comma, four characters,
        // which gives the 12 MiB.
        const QByteArray big(3 << 20, char(200)); // 12 MiB of text each
        for (const char* id : {"big-1", "big-2", "big-3"})
            m_node->addAttachment("v", id, big);
        const QString payload = "{\"vaultId\":\"v\",\"attachments\":[]}";
        // The answer over the plain fake transport serves as the reference; the streamed one must
        // add up to the same text.
        const QString whole = answer("sync.attachments", payload);

        auto owned = std::make_unique<StreamingTransport>();
        // Taken before the move. The connection owns the transport from then on, and the reference
        // is good as long as the connection lives.
        StreamingTransport& transport = *owned;
        CorvaneConnection connection(std::move(owned));
        const auto request = CorvaneRequest::fromJson(
            Json::parse("{\"type\":\"request\",\"requestId\":\"r\",\"action\":"
                        "\"sync.attachments\",\"payload\":" +
                        payload.toStdString() + "}"));
        bool done = false;
        // The lambda is kept in a variable because its captures live in the lambda object, not in
        // the coroutine. Calling a temporary one would leave them dangling after the first
        // suspension.
        auto run = [&]() -> QCoro::Task<> {
            QPointer<CorvaneConnection> open(&connection);
            co_await m_node->handler.handle(open, request);
            done = true;
        };
        auto task = run();
        // att-1, att-2 and big-1 went out (the small ones without a wait); big-2 waits.
        QTRY_COMPARE(transport.parts.size(), 3);
        // Sent while the answer is half written. Its text must not land between two parts, as that
        // would break the JSON of the answer.
        connection.sendJson({{"type", "pong"}});
        // Gives the event loop time to do something wrong: with output still pending, no fourth
        // part may appear.
        QTest::qWait(50);
        QCOMPARE(transport.parts.size(), 3);
        // Each time the peer catches up, one more file goes out: big-2 as part 4, then big-3 as
        // part 5.
        for (qsizetype expected = 4; expected <= 5; ++expected) {
            transport.peerTakesAll();
            QTRY_COMPARE(transport.parts.size(), expected);
        }
        // The close of the message waits for the peer too, so a third round is needed before the
        // handler can finish.
        transport.peerTakesAll();
        QTRY_VERIFY(done);
        QCOMPARE(transport.parts.size(), 6); // the end of the message is the last part
        // The most one file can take as text, plus 200 bytes of room for its other fields. A
        // larger part would mean that two files were held in memory together.
        const qsizetype oneFile = JsonTextWriter::bytesLength(big) + 200;
        for (const qsizetype part : transport.parts)
            QVERIFY2(part <= oneFile, qPrintable(QString::number(part)));
        // The parts join to the same text as the reference, and the pong comes after it as a
        // message of its own.
        QCOMPARE(transport.sent, QStringList({whole, "{\"type\":\"pong\"}"}));
    }

    void attachmentIdsOfAnotherVaultAreNeverOverwritten() {
        // The id att-1 is already stored for vault "v". The save must return false and leave both
        // the file and the record as they were.
        CorvaneSyncAttachment intruding{{"att-1", "w", "x", "y", 1}, QByteArray("other")};
        QVERIFY(!runTask(m_node->source.saveAttachment(intruding)));
        QCOMPARE(runTask(m_node->storage.read("att-1")), QByteArray("\x00\x01", 2));
        QCOMPARE(runTask(m_node->attachments.getAttachment("att-1"))->vaultId, QString("v"));
        // An attachment counts as existing only under its own vault, so the same id asked for in
        // "w" is not found.
        QVERIFY(!runTask(m_node->source.attachmentExists("att-1", "w")));
        QVERIFY(runTask(m_node->source.attachmentExists("att-1", "v")));

        // The same id in the same vault is refused as well: a stored attachment is kept, not
        // updated.
        CorvaneSyncAttachment same{{"att-2", "v", "x", "y", 1}, QByteArray("other")};
        QVERIFY(!runTask(m_node->source.saveAttachment(same)));
        QCOMPARE(runTask(m_node->storage.read("att-2")), QByteArray("\x07", 1));

        // A new id with bytes sealed for its vault and id is accepted, and reading the vault back
        // must give an equal record.
        CorvaneSyncAttachment fresh{{"att-3", "w", "n", "t", 2},
                                    m_node->sealAttachment("w", "att-3", "xy")};
        QVERIFY(runTask(m_node->source.saveAttachment(fresh)));
        QCOMPARE(runTask(m_node->source.getAttachments("w")), QList<CorvaneSyncAttachment>{fresh});
        QCOMPARE(runTask(m_node->source.getAttachments("v", {"att-1"})).size(), 1);
    }

    // On a file system that ignores case these would replace a stored attachment's file.
    void attachmentIdsDifferingOnlyInCaseAreNeverStored_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("vaultId");
        QTest::newRow("another vault") << "ATT-1"
                                       << "w";
        QTest::newRow("same vault") << "Att-2"
                                    << "v";
    }
    void attachmentIdsDifferingOnlyInCaseAreNeverStored() {
        QFETCH(QString, id);
        QFETCH(QString, vaultId);
        ConsoleCapture console;
        // The bytes are sealed for exactly this id and vault, so only the clash of file names is
        // left as a reason to refuse.
        CorvaneSyncAttachment intruding{{id, vaultId, "x", "y", 1},
                                        m_node->sealAttachment(vaultId, id, "other")};
        QVERIFY(!runTask(m_node->source.saveAttachment(intruding)));
        // No record may exist under the refused spelling either, not just no file.
        QVERIFY(!runTask(m_node->attachments.getAttachment(id)));
        // In both rows the lower-case form is the id stored by init(): "ATT-1" becomes "att-1" and
        // "Att-2" becomes "att-2".
        const QString stored = id.toLower();
        QCOMPARE(runTask(m_node->storage.read(stored)),
                 stored == "att-1" ? QByteArray("\x00\x01", 2) : QByteArray("\x07", 1));
        // The message names both ids, so a reader of the log can see which stored attachment was
        // in the way.
        QCOMPARE(console.lines(),
                 QStringList{QStringLiteral("Corvane sync skipped attachment %1 of vault %2: its "
                                            "file would be that of attachment %3")
                                 .arg(id, vaultId, stored)});
    }
};

QTEST_GUILESS_MAIN(TestSyncRequestHandler)
#include "test_sync_request_handler.moc"
