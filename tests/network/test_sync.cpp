/*
 * Runs whole syncs between in-process devices over loopback WebSockets and checks what each side
 * has stored afterwards. Two nodes with servers and stores are built afresh around each test; in
 * most tests B connects as the client, a sync object pulls and pushes through its data source, and
 * A's handler answers from A's stores. Other tests put a server with chosen answers or a relay in
 * A's place, usually passing the remaining requests on to A's handler. A run is awaited to its end
 * before the stores are compared, and servers stop before the nodes their handlers use are
 * destroyed.
 */
#include "network/sync/corvane_sync.h"
#include "network/websocket/corvane_web_socket_client.h"
#include "tests/network/recording_relay.h"
#include "tests/network/sync_node.h"
#include "tests/support/console_capture.h"

#include <QtTest>

using namespace corvane;
using namespace corvane::test;

// Lets the action travel in a QVariant, which addColumn and QFETCH need for the data-driven tests
// below. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(corvane::CorvaneRequestAction)

namespace {

const QString owner = "owner-1";
// Vault ids in the form a device makes them.
const QString sharedVault = "5a1ed000-0000-4000-8000-000000000001";
// Each of these vaults starts out on one device, so finding it on the other afterwards shows that
// a run carried it over.
const QString onlyA = "a0000000-0000-4000-8000-000000000002";
const QString onlyB = "b0000000-0000-4000-8000-000000000003";

// One sync run over an open client's connection, then disconnect, also after a failure.
QCoro::Task<CorvaneSync::Stored>
syncOver(CorvaneWebSocketClient& client, CorvaneConnection* connection,
         CorvaneVaultSyncDataSource& source, const QString& ownerId,
         qint64 attachmentBudget = CorvaneSync::defaultAttachmentBudget) {
    // As the runtime does once its trust rule has taken a peer without proof.
    if (!connection->isProven())
        connection->admitUnproven();
    // The sync object lives in this coroutine's frame, so its counts can still be read once the
    // connection is gone. The source, client and connection are held by reference or pointer and
    // must outlive the awaited task.
    CorvaneSync sync(source, ownerId, attachmentBudget);
    // C++ does not allow co_await inside a catch handler. The exception is therefore parked here,
    // the disconnect is awaited outside the handler, and the failure is thrown again afterwards.
    std::exception_ptr failure;
    try {
        co_await sync.sync(connection);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await client.disconnect();
    if (failure)
        std::rethrow_exception(failure);
    // Reached after a run without failure; a failed run gives its caller the exception and no
    // counts.
    co_return sync.stored();
}

// One sync run of `from` against `to`'s server, as the runtime makes it: connect, owner
// check, CorvaneSync, disconnect.
QCoro::Task<CorvaneSync::Stored> runSync(SyncNode& from, SyncNode& to) {
    // The client is a local of the coroutine, so it stays alive across each suspension below and
    // is destroyed when the run ends.
    CorvaneWebSocketClient client(from.deviceId, "Name of " + from.deviceId, from.ownerId);
    // Set before connecting, because the key has to be there when the connection is made. Tests
    // that leave it out connect without it.
    client.setOwnerKey(from.ownerKey);
    CorvaneConnection* connection = co_await client.connect("127.0.0.1", to.server.serverPort());
    // Compared before any sync request is sent, so a server of another owner is told nothing about
    // this device's vaults.
    if (connection->remoteHandshake()->ownerId != from.ownerId)
        throw StateError("The remote device belongs to a different Corvane identity.");
    // Awaited here instead of handing the task on: the client in this frame must live until the
    // sync and the disconnect are over.
    co_return co_await syncOver(client, connection, from.source, from.ownerId);
}

// Takes every peer, as a trust rule that allowed them all would.
const CorvaneWebSocketClient::Admission takeAll =
    [](CorvaneHandshake, bool, QString) -> QCoro::Task<std::optional<QString>> {
    // An empty optional carries no reason to refuse, so the peer is admitted. The lambda captures
    // nothing, so its coroutine does not depend on the lambda object staying alive.
    co_return std::nullopt;
};

// Puts the three counts into one string, so that a failed comparison shows them together. "1/3/1"
// reads as one vault, three revisions and one attachment stored at the requester; what the server
// took from the request is not counted.
QString stored(const CorvaneSync::Stored& counts) {
    return QStringLiteral("%1/%2/%3")
        .arg(counts.vaults)
        .arg(counts.revisions)
        .arg(counts.attachments);
}

// Runs the task and returns its error text, or a null string when it succeeds. A run that
// unexpectedly passes therefore fails the comparison with the expected message.
QString failureOfTask(QCoro::Task<CorvaneSync::Stored> task) {
    try {
        runTask(std::move(task));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

} // namespace

// QtTest calls init and cleanup around each test function, and around each data row of one, so no
// stored row carries over from one case to the next.
class TestSync : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncNode> m_a;
    // Mostly the requesting side; the first test also runs A against B's server.
    std::unique_ptr<SyncNode> m_b;
    // Null unless the test called oddServer. Its handler reaches into m_a, so it must be stopped
    // before that node goes.
    std::unique_ptr<CorvaneWebSocketServer> m_odd;

    // A server of the owner that answers each listed action with its payload and serves the
    // others from A's stores, until the end of the test.
    CorvaneWebSocketServer&
    oddServer(std::map<CorvaneRequestAction, nlohmann::ordered_json> answers) {
        // A coroutine lambda keeps its captures in the lambda object, not in the coroutine frame.
        // The server takes the lambda over, so the answers stay valid for as long as the server
        // exists.
        auto handle = [this,
                       answers = std::move(answers)](QPointer<CorvaneConnection> connection,
                                                     CorvaneRequest request) -> QCoro::Task<> {
            // Looked up by action alone: the same payload goes out for whatever vault the request
            // names. The tests that use this server therefore work with a single vault.
            const auto answer = answers.find(request.action);
            if (answer == answers.end()) {
                // A real answer from A's stores, so the run gets through its other steps and
                // reaches the one under test.
                co_await m_a->handler.handle(connection, std::move(request));
                co_return;
            }
            CorvaneResponse response;
            // The answer repeats the id of the request it belongs to.
            response.requestId = request.requestId;
            // Marked as a success, so a failing run comes from reading the payload and not from an
            // error response.
            response.ok = true;
            response.payload = answer->second;
            connection->sendResponse(response);
        };
        // Port 0 lets the system pick a free one, so tests need no fixed port. The number is asked
        // for with serverPort() after the start.
        m_odd = std::make_unique<CorvaneWebSocketServer>(
            "device-o", "Odd", owner, std::move(handle), QHostAddress(QHostAddress::LocalHost), 0);
        // An empty list keeps a client from using extension actions, so an answer listed under
        // syncCards or syncAttachments is really asked for. A test of extension answers replaces
        // the list before its client connects.
        m_odd->setCapabilities({}); // it answers first-version requests only
        runTask(m_odd->start());
        return *m_odd;
    }
    // One run of B against `server`.
    QCoro::Task<CorvaneSync::Stored> syncWith(CorvaneWebSocketServer& server) {
        // No owner key is set here, unlike in runSync. If the connection comes up unproven,
        // syncOver admits it before the run.
        CorvaneWebSocketClient client(m_b->deviceId, "B", owner);
        CorvaneConnection* connection = co_await client.connect("127.0.0.1", server.serverPort());
        co_return co_await syncOver(client, connection, m_b->source, owner);
    }
    // Builds a syncCards answer with the rows in the form they have on the wire. Nothing is
    // checked here, so rows that should be refused can be sent like genuine ones.
    static nlohmann::ordered_json cardsPayload(const QList<Card>& rows) {
        // Made an array explicitly, because a default JSON value is null and an empty list of rows
        // would then not be sent as [].
        nlohmann::ordered_json cards = nlohmann::ordered_json::array();
        for (const Card& row : rows)
            cards.push_back(CorvaneSyncCardRevision::fromCard(row).toJson());
        // nlohmann reads a braced list of string-and-value pairs as an object, so this gives
        // {"cards": [...]} and not nested arrays.
        return {{"cards", std::move(cards)}};
    }

private slots:
    // Both servers are started and awaited, so either node can be the server and its port is known
    // when a test begins. Nodes of the same owner are needed for the two to accept each other.
    void init() {
        m_a = std::make_unique<SyncNode>("device-a", owner);
        m_b = std::make_unique<SyncNode>("device-b", owner);
        runTask(m_a->server.start());
        runTask(m_b->server.start());
    }
    // QtTest also runs this after a failed check, so it must cope with a test that stopped
    // halfway. The odd server goes first because its handler uses A; both node servers are then
    // stopped before their nodes are destroyed.
    void cleanup() {
        if (m_odd)
            runTask(m_odd->stop());
        m_odd.reset();
        runTask(m_a->server.stop());
        runTask(m_b->server.stop());
        m_a.reset();
        m_b.reset();
    }

    void runsInBothDirectionsMakeTheUnion() {
        SyncNode& a = *m_a;
        SyncNode& b = *m_b;
        a.addVault(sharedVault, "Shared (A)");
        b.addVault(sharedVault, "Shared (B)");
        a.addVault(onlyA, "Only A");
        b.addVault(onlyB, "Only B");
        // Kept to check that B receives the older revision too and not merely the latest one of
        // the card.
        const Card aShared = a.addRevision(sharedVault, "card-1", 1);
        a.addRevision(sharedVault, "card-1", 2);
        // Both devices wrote revision 2 of card-1: both are kept.
        const Card bShared = b.addRevision(sharedVault, "card-1", 2);
        a.addRevision(onlyA, "card-2", 1);
        b.addRevision(onlyB, "card-3", 1);
        // Sealed apart from being added, so the exact bytes are at hand to compare with what the
        // other device stores.
        const QByteArray attA = a.sealAttachment(sharedVault, "att-a", QByteArray(100, 'a'));
        const QByteArray attB = b.sealAttachment(onlyB, "att-b", QByteArray(100, 'b'));
        a.addAttachment(sharedVault, "att-a", attA);
        b.addAttachment(onlyB, "att-b", attB);
        // A vault entry of another owner is neither sent on nor taken.
        const QString foreign = "f0000000-0000-4000-8000-000000000004";
        // Saved straight into B's store, since addVault takes no owner. The two lists of vault ids
        // below show the outcome: B still has the entry and A never gets it.
        runTask(b.vaults.save(CorvaneVaultInfo{foreign, "owner-2", "Foreign"}));

        // B pulls from A: vaults and revisions both ways, attachments to B only.
        QCOMPARE(stored(runTask(runSync(b, a))), QString("1/3/1"));
        // The lists follow the order of storing, not the order of the ids: on B the foreign vault,
        // added before the run, stands ahead of onlyA, which arrived with it.
        QCOMPARE(a.vaultIds(), QStringList({sharedVault, onlyA, onlyB}));
        QCOMPARE(b.vaultIds(), QStringList({sharedVault, onlyB, foreign, onlyA}));
        // The requester's name wins on the server; the server's answer then wins at the requester.
        QCOMPARE(runTask(a.vaults.loadAll()).at(0).name, QString("Shared (B)"));
        // A starts with "Shared (A)", takes "Shared (B)" from B's request and sends that name back
        // in its answer, so B ends with its own name. Index 0 is the shared vault because both
        // nodes added it first.
        QCOMPARE(runTask(b.vaults.loadAll()).at(0).name, QString("Shared (B)"));
        // These are compared as lists, so order counts. A stored B's revision last and B stored it
        // first, yet both nodes must return the rows in the same order.
        for (const auto& vault : {sharedVault, onlyA, onlyB})
            QCOMPARE(a.revisions(vault), b.revisions(vault));
        // A's revisions 1 and 2 and B's own revision 2. The card id and the number alone do not
        // identify a revision; if they did, one of the two second revisions would be lost.
        QCOMPARE(a.revisions(sharedVault).size(), 3);
        QVERIFY(a.revisions(sharedVault).contains(bShared)); // sealed bytes stored unchanged
        QVERIFY(b.revisions(sharedVault).contains(aShared));
        QCOMPARE(b.attachmentIds(sharedVault), QStringList({"att-a"}));
        QCOMPARE(runTask(b.storage.read("att-a")), attA);
        QCOMPARE(a.attachmentIds(onlyB), QStringList());

        // A pulls from B: now A has B's attachment too, and nothing else is new.
        QCOMPARE(stored(runTask(runSync(a, b))), QString("0/0/1"));
        QCOMPARE(a.attachmentIds(onlyB), QStringList({"att-b"}));
        QCOMPARE(runTask(a.storage.read("att-b")), attB);
        // The 100 is the length of the contents before sealing, so the row's stated size has to
        // arrive with the sealed bytes.
        QCOMPARE(runTask(a.attachments.getAttachment("att-b"))->size, 100);

        // Nothing changed: a second run each way stores nothing.
        QCOMPARE(stored(runTask(runSync(b, a))), QString("0/0/0"));
        QCOMPARE(stored(runTask(runSync(a, b))), QString("0/0/0"));
        QCOMPARE(a.revisions(sharedVault).size(), 3);
        QCOMPARE(b.revisions(sharedVault).size(), 3);
    }

    // Revisions name more lacking attachments than one answer may carry: they come in batches
    // whose answers stay under the budget, from this version's server and from one that
    // answers as the first version did (every unlisted attachment, in one tree); an
    // attachment that no revision names comes as well.
    void attachmentsComeInBatchesUnderTheBudget_data() {
        QTest::addColumn<bool>("firstVersion");
        QTest::newRow("this version") << false;
        QTest::newRow("first version") << true;
    }
    void attachmentsComeInBatchesUnderTheBudget() {
        QFETCH(bool, firstVersion);
        // Counted on contents alone, five attachments of 102,400 bytes make 512,000 and fit into
        // 524,288, while a sixth would not. Twenty of them need at least four answers, and more if
        // sealing or encoding adds bytes.
        constexpr qint64 budget = 512 * 1024;
        SyncNode& a = *m_a;
        a.addVault(sharedVault, "Vault");
        QMap<QString, QByteArray> sealed;
        QStringList named;
        for (int i = 0; i < 20; ++i) {
            // Padded to two digits, att-00 to att-19, so sorted order is also number order.
            const QString id = QStringLiteral("att-%1").arg(i, 2, 10, QChar(u'0'));
            // Each attachment is filled with a different byte, so contents stored under the wrong
            // id would show in the comparison below.
            sealed[id] = a.sealAttachment(sharedVault, id, QByteArray(100 * 1024, char(i)));
            a.addAttachment(sharedVault, id, sealed[id]);
            named << id;
        }
        // Splits the names evenly: card 2, for example, takes five from index 10, att-10 to
        // att-14. Together the four cards name all twenty.
        for (int card = 0; card < 4; ++card)
            a.addCard(sharedVault, QStringLiteral("card-%1").arg(card), named.mid(card * 5, 5));
        // Left by a save that failed before its revision: no revision names it.
        sealed["orphan"] = a.sealAttachment(sharedVault, "orphan", "unnamed");
        a.addAttachment(sharedVault, "orphan", sealed["orphan"]);

        // Declared before the server whose handler fills it through a reference, so it is
        // destroyed after that server.
        QList<QSet<QString>> firstVersionRequests;
        CorvaneWebSocketServer oldServer(
            "device-o", "Old", owner,
            [&](QPointer<CorvaneConnection> connection, CorvaneRequest request) -> QCoro::Task<> {
                // Only attachment requests are answered in the old manner. Vaults and cards come
                // from A's handler, so the client learns the attachment names from genuine
                // revisions.
                if (request.action != CorvaneRequestAction::syncAttachments) {
                    co_await a.handler.handle(connection, std::move(request));
                    co_return;
                }
                const QSet<QString> listed = SyncNode::listedIds(request);
                // Noted before the first suspension, so the order in the list is the order in
                // which the requests came in.
                firstVersionRequests.append(listed);
                const QList<CorvaneSyncAttachment> all =
                    co_await a.source.getAttachments(sharedVault);
                // An explicit array, because on the last run everything is listed and the answer
                // must then carry [] and not null.
                nlohmann::ordered_json list = nlohmann::ordered_json::array();
                for (const auto& attachment : all)
                    if (!listed.contains(attachment.meta.attachmentId))
                        list.push_back(attachment.toJson());
                CorvaneResponse response;
                response.requestId = request.requestId;
                response.ok = true;
                response.payload = {{"vaultId", sharedVault.toStdString()},
                                    {"attachments", std::move(list)}};
                // The connection may have gone away while the attachments were being loaded. The
                // QPointer is null in that case and the answer is dropped.
                if (connection)
                    connection->sendResponse(response);
            },
            QHostAddress(QHostAddress::LocalHost), 0);
        // Without extensions on offer the client has to use sync.attachments, the one action this
        // server answers itself.
        oldServer.setCapabilities({});
        runTask(oldServer.start());
        // This version's server, answering as a first-version peer sees it.
        a.server.setCapabilities({});
        const quint16 port = firstVersion ? oldServer.serverPort() : a.server.serverPort();
        // A reference to the live list, because requests are added to it during the runs below. A
        // copy taken here would stay empty.
        const QList<QSet<QString>>& requests =
            firstVersion ? firstVersionRequests : a.attachmentRequests;

        // Each call makes a new client and a new sync object. What the second run knows of the
        // first can thus come only from B's stores.
        const auto run = [&]() -> QCoro::Task<CorvaneSync::Stored> {
            CorvaneWebSocketClient client(m_b->deviceId, "B", owner);
            CorvaneConnection* connection = co_await client.connect("127.0.0.1", port);
            co_return co_await syncOver(client, connection, m_b->source, owner, budget);
        };
        // One vault, the four cards' revisions, and twenty named attachments plus the orphan.
        QCOMPARE(stored(runTask(run())), QString("1/4/21"));
        QCOMPARE(m_b->attachmentIds(sharedVault), QStringList(sealed.keys()));
        for (auto it = sealed.cbegin(); it != sealed.cend(); ++it)
            QCOMPARE(runTask(m_b->storage.read(it.key())), it.value());
        // 2 MB in answers of at most 512 KB: at least four of them, besides the first one.
        QVERIFY2(requests.size() >= 5, qPrintable(QString::number(requests.size())));
        // A request lists what the server is to leave out. B starts with no attachments, and
        // unlisted they would come to about 2 MB, so its requests must also list ones it still
        // lacks and hold them back for a later batch. The limit is checked for each request, the
        // first included.
        for (const QSet<QString>& listed : requests)
            QVERIFY2(a.unlistedBytes(sharedVault, listed) <= budget,
                     qPrintable(QString::number(a.unlistedBytes(sharedVault, listed))));

        // Nothing lacks any more: one exchange, which brings nothing.
        const qsizetype before = requests.size();
        // Zero counts alone could hide needless traffic, so the number of requests is checked as
        // well.
        QCOMPARE(stored(runTask(run())), QString("0/0/0"));
        QCOMPARE(requests.size(), before + 1);
        runTask(oldServer.stop());
    }

    // Between two of this version's devices the extensions that both handshakes list are
    // used, and only those; where either lists none, only what the first version asks is sent.
    void theExtensionsBothListAreUsed_data() {
        // This column is the server's list and the next one the client's. The two run columns hold
        // the action names in the order A logs them, so both a missing and an extra request fail
        // the row.
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QStringList>("clientCapabilities");
        QTest::addColumn<QStringList>("firstRun");
        QTest::addColumn<QStringList>("secondRun"); // nothing changed in between
        QTest::addColumn<int>("binaryMessages");
        // Three attachment requests, because B lacks three attachments and each is stated so large
        // that it travels alone.
        const QStringList firstVersion = {"sync.vaults", "sync.cards", "sync.attachments",
                                          "sync.attachments", "sync.attachments"};
        // With paging, one request asks what there is and three more fetch it, one for each
        // attachment B lacks.
        const QStringList paged = {"attachments.list", "attachments.fetch", "attachments.fetch",
                                   "attachments.fetch"};
        const QStringList all = CorvaneHandshake::supportedCapabilities();
        // In the unchanged second run comparing keys is enough, so cards.exchange is missing, and
        // the attachment list leads to no fetch. The 3 is one binary message for each attachment.
        QTest::newRow("all") << all << all
                             << (QStringList{"sync.vaults", "cards.keys", "cards.exchange"} + paged)
                             << QStringList{"sync.vaults", "cards.keys", "attachments.list"} << 3;
        // The client offers binary but the server does not, so the same pages arrive without a
        // binary message.
        QTest::newRow("pages without binary")
            << QStringList{"cards.keys", "attachments.paged"} << all
            << (QStringList{"sync.vaults", "cards.keys", "cards.exchange"} + paged)
            << QStringList{"sync.vaults", "cards.keys", "attachments.list"} << 0;
        // The client's unknown name, something.newer, must not disturb the run. What both list is
        // cards.keys alone, so attachments fall back to the first-version action.
        QTest::newRow("card keys only")
            << all << QStringList{"cards.keys", "something.newer"}
            << QStringList{"sync.vaults",      "cards.keys",       "cards.exchange",
                           "sync.attachments", "sync.attachments", "sync.attachments"}
            << QStringList{"sync.vaults", "cards.keys", "sync.attachments"} << 0;
        QTest::newRow("a first-version server")
            << QStringList() << all << firstVersion
            << QStringList{"sync.vaults", "sync.cards", "sync.attachments"} << 0;
        QTest::newRow("a first-version client")
            << all << QStringList() << firstVersion
            << QStringList{"sync.vaults", "sync.cards", "sync.attachments"} << 0;
        // Binary pages do not depend on the channel: without it the run logs the same actions and
        // the same three binary messages as the first row.
        QTest::newRow("all but the channel")
            << QStringList{"cards.keys", "attachments.paged", "attachments.binary"} << all
            << (QStringList{"sync.vaults", "cards.keys", "cards.exchange"} + paged)
            << QStringList{"sync.vaults", "cards.keys", "attachments.list"} << 3;
    }
    void theExtensionsBothListAreUsed() {
        QFETCH(QStringList, capabilities);
        QFETCH(QStringList, clientCapabilities);
        QFETCH(QStringList, firstRun);
        QFETCH(QStringList, secondRun);
        QFETCH(int, binaryMessages);
        SyncNode& a = *m_a;
        SyncNode& b = *m_b;
        // The server has been running since init, but no client has connected yet, so this is the
        // list its first handshake carries.
        a.server.setCapabilities(capabilities);
        a.addVault(sharedVault, "Vault");
        b.addVault(sharedVault, "Vault");
        const Card aOnly = a.addRevision(sharedVault, "card-1", 1);
        a.addRevision(sharedVault, "card-1", 2);
        const Card both = a.addRevision(sharedVault, "card-2", 1);
        // The identical revision is put on B as well, so it must be left out of the counts. The
        // check makes sure it really was absent before and is stored now.
        QVERIFY(runTask(b.cards.saveRevisionIfAbsent(both)));
        const Card bOnly = b.addRevision(sharedVault, "card-1", 2); // the same number, B's own
        a.addCard(sharedVault, "card-3", {"att-1", "att-2"});
        QMap<QString, QByteArray> sealed;
        for (const QString id : {"att-1", "att-2", "orphan"}) {
            sealed[id] = a.sealAttachment(sharedVault, id, id.toUtf8().repeated(1000));
            // Stated far larger than they are, so that each fills a page of its own.
            runTask(a.storage.write(id, sealed[id]));
            // The stated size is 20 MiB, 20,971,520 bytes, while "att-1" repeated 1000 times has
            // 5,000 bytes before sealing. Batches are thus planned by the stated size and the test
            // moves little data.
            runTask(a.attachments.saveAttachment(
                {id, sharedVault, id + ".txt", "text/plain", qint64(20) << 20}));
        }
        // B holds one of them already: it is neither listed as lacking nor fetched.
        b.addAttachment(sharedVault, "held", b.sealAttachment(sharedVault, "held", "held"));
        a.addAttachment(sharedVault, "held", b.sealAttachment(sharedVault, "held", "held"));

        // Keeps counting over both runs, but is compared after the first one, before the second
        // can add to it.
        int binary = 0;
        const bool overChannel =
            capabilities.contains("channel") && clientCapabilities.contains("channel");
        const auto run = [&]() -> QCoro::Task<CorvaneSync::Stored> {
            CorvaneWebSocketClient client(b.deviceId, "B", owner);
            client.setCapabilities(clientCapabilities);
            client.setOwnerKey(b.ownerKey);
            // As the runtime connects, which meets a server without the channel in the clear.
            auto connecting = client.connectTrusted("127.0.0.1", a.server.serverPort(), takeAll);
            CorvaneConnection* connection = co_await std::move(connecting);
            // Fails in both directions: a channel that both listed but did not use, and one used
            // although a side did not list it. It throws because QVERIFY contains a plain return,
            // which a coroutine may not have.
            if (connection->isProven() != overChannel)
                throw StateError("the channel was not used as both listed it");
            // Connected before the run starts, so no binary page can arrive uncounted.
            QObject::connect(connection, &CorvaneConnection::binaryReceived,
                             [&binary](const QByteArray&) { ++binary; });
            co_return co_await syncOver(client, connection, b.source, owner);
        };
        // B lacks A's two revisions of card-1 and the one of card-3; card-2 it already had. The
        // attachments are att-1, att-2 and the orphan, but not the held one.
        QCOMPARE(stored(runTask(run())), QString("0/3/3"));
        QCOMPARE(a.actions, firstRun);
        QCOMPARE(binary, binaryMessages);
        QCOMPARE(a.revisions(sharedVault), b.revisions(sharedVault));
        QVERIFY(b.revisions(sharedVault).contains(aOnly));
        QVERIFY(a.revisions(sharedVault).contains(bOnly));
        QCOMPARE(b.attachmentIds(sharedVault), QStringList({"att-1", "att-2", "held", "orphan"}));
        for (auto it = sealed.cbegin(); it != sealed.cend(); ++it)
            QCOMPARE(runTask(b.storage.read(it.key())), it.value());

        // Emptied so that the second run's actions are compared on their own and not appended to
        // the first run's.
        a.actions.clear();
        QCOMPARE(stored(runTask(run())), QString("0/0/0"));
        QCOMPARE(a.actions, secondRun);
    }

    // Extension answers that do not read, or that would keep the client asking forever.
    void anExtensionAnswerThatDoesNotReadFailsTheRun_data() {
        QTest::addColumn<CorvaneRequestAction>("action");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("error");
        QTest::newRow("keys missing") << CorvaneRequestAction::cardKeys << "{\"digest\":\"0\"}"
                                      << "Invalid card keys payload";
        QTest::newRow("bad key") << CorvaneRequestAction::cardKeys
                                 << "{\"digest\":\"0\",\"keys\":[[\"c\",\"1\",\"d\"]]}"
                                 << "Invalid card key";
        QTest::newRow("list missing")
            << CorvaneRequestAction::attachmentList << "{\"digest\":\"0\"}"
            << "Invalid attachment list";
        // The page settles an attachment that was not asked for and promises more. A client that
        // simply went on would ask for the same one again and get the same answer without end, so
        // the run has to fail here.
        QTest::newRow("page settling nothing")
            << CorvaneRequestAction::attachmentFetch << "{\"sent\":[\"other\"],\"more\":true}"
            << "Invalid attachment page: nothing sent";
        QTest::newRow("page without more")
            << CorvaneRequestAction::attachmentFetch << "{\"sent\":[]}"
            << "Invalid attachment page";
    }
    void anExtensionAnswerThatDoesNotReadFailsTheRun() {
        QFETCH(CorvaneRequestAction, action);
        QFETCH(QString, payload);
        QFETCH(QString, error);
        m_a->addVault(sharedVault, "Vault");
        // Gives the run something to fetch. In the fetch rows A's handler answers the list
        // request, and without this attachment no page would be asked for.
        m_a->addAttachment(sharedVault, "att", m_a->sealAttachment(sharedVault, "att", "x"));
        auto& odd = oddServer({{action, nlohmann::ordered_json::parse(payload.toStdString())}});
        // Replaces the empty list from oddServer before the client connects. With that empty list
        // the extension actions would not be used and the odd payload would never be read.
        odd.setCapabilities(CorvaneHandshake::supportedCapabilities());
        QCOMPARE(failureOfTask(syncWith(odd)), error);
    }

    void aPeerOfAnotherOwnerGetsNothing() {
        m_a->addVault("v", "Vault");
        m_a->addRevision("v", "card", 1);
        SyncNode intruder("device-x", "owner-2");
        // Something of its own to offer, so that anything taken over by A would show in A's vault
        // list.
        intruder.addVault("x", "Theirs");
        // In the clear it is closed before the server says anything.
        CorvaneWebSocketClient client(intruder.deviceId, "X", intruder.ownerId);
        CORVANE_VERIFY_THROWS(runTask(client.connect("127.0.0.1", m_a->server.serverPort())),
                              StateError, "Connection closed");
        QCOMPARE(m_a->vaultIds(), QStringList({"v"}));
        QCOMPARE(intruder.vaultIds(), QStringList({"x"}));
        // The requester's own check refuses the server of another owner as well.
        QCOMPARE(failureOfTask(runSync(intruder, *m_a)),
                 QString("The remote device belongs to a different Corvane identity."));
    }

    // A machine in the middle between two of the owner's devices reads no name, and what it
    // changes fails the run without being stored; a recorded session played again to the
    // server gets nothing answered.
    void aRelayReadsNothingAndChangesNothing() {
        SyncNode& a = *m_a;
        SyncNode& b = *m_b;
        a.addVault(sharedVault, "Tax returns 2026");
        a.addCard(sharedVault, "card-1", {"att-1"});
        // Revisions 2 to 40 of card-2 are 39 rows, which with card-1 make 40. They also give the
        // session enough traffic for a change far into the answers.
        for (int revision = 2; revision <= 40; ++revision)
            a.addRevision(sharedVault, "card-2", revision);
        const QByteArray sealed = a.sealAttachment(sharedVault, "att-1", QByteArray(50'000, 'j'));
        runTask(a.storage.write("att-1", sealed));
        // Stored by hand because the file name and type matter here: they are among the texts
        // looked for in the recorded traffic.
        runTask(a.attachments.saveAttachment(
            {"att-1", sharedVault, "passport-scan.jpg", "image/jpeg", 50'000}));
        // The same steps as runSync, but with the relay's port in place of the server's. The owner
        // key is set, as it is there.
        const auto through = [&](RecordingRelay& relay) -> QCoro::Task<CorvaneSync::Stored> {
            CorvaneWebSocketClient client(b.deviceId, "B", owner);
            client.setOwnerKey(b.ownerKey);
            CorvaneConnection* connection = co_await client.connect("127.0.0.1", relay.port());
            co_return co_await syncOver(client, connection, b.source, owner);
        };

        // One bit flipped late in the server's answers, inside a sealed message.
        RecordingRelay tampering(
            a.server.serverPort(), [](QByteArray& chunk, qint64 offset, bool toServer) {
                // The offset is the chunk's place in its direction's stream. A chunk of 4,096
                // bytes at offset 28,000 covers 30,000, so its byte 2,000 is changed; XOR with 4
                // flips a single bit. Chunks do not overlap, so just one of them meets the
                // condition.
                constexpr qint64 target = 30'000;
                if (!toServer && offset <= target && target < offset + chunk.size())
                    chunk[target - offset] = char(chunk[target - offset] ^ 4);
            });
        QCOMPARE(failureOfTask(through(tampering)), QString("A sealed message did not open"));
        // Rows stored before the failure are allowed, as long as each is one that A really has.
        // The loop also passes when B holds none.
        const QList<Card> genuine = a.revisions(sharedVault);
        for (const Card& row : b.revisions(sharedVault))
            QVERIFY(genuine.contains(row));
        QCOMPARE(b.attachmentIds(sharedVault), QStringList());

        RecordingRelay listener(a.server.serverPort());
        // The vault entry came before the flipped bit.
        QCOMPARE(stored(runTask(through(listener))), QString("0/40/1"));
        QCOMPARE(runTask(b.storage.read("att-1")), sealed);
        // The attachment alone has 50,000 bytes, so this shows that the relay did record the
        // session. Otherwise the searches below would pass on an empty recording.
        QVERIFY(listener.toClient.size() > 50'000);
        for (const QByteArray* recorded : {&listener.toServer, &listener.toClient})
            // The handshakes list capability names; no action goes in the clear.
            for (const char* secret : {"Tax returns", "passport-scan", "image/jpeg", "\"action\"",
                                       "sync.", "cards.exchange", "attachments.fetch"})
                QVERIFY2(!recorded->contains(secret), secret);

        // The listening run has logged its own actions. They must go, so that an empty list
        // afterwards speaks for the replay alone.
        a.actions.clear();
        QTcpSocket replay;
        replay.connectToHost(QHostAddress::LocalHost, a.server.serverPort());
        QVERIFY(replay.waitForConnected(5000));
        // The upgrade first, as a client waits for its answer; then the rest as recorded.
        const qsizetype head = listener.toServer.indexOf("\r\n\r\n") + 4;
        replay.write(listener.toServer.left(head));
        QByteArray answered;
        // readAll empties the socket's buffer, so each retry appends what is new and the answer is
        // searched as a whole, even if it comes in pieces. The macro lets events run between
        // tries.
        QTRY_VERIFY((answered += replay.readAll(), answered.contains("\r\n\r\n")));
        replay.write(listener.toServer.mid(head));
        // Waits for the server to end the connection, and goes on collecting meanwhile so that the
        // checks below see all it sent.
        QTRY_VERIFY_WITH_TIMEOUT(
            (answered += replay.readAll(), replay.state() == QAbstractSocket::UnconnectedState),
            5000);
        QVERIFY(a.actions.isEmpty());
        // The upgrade itself succeeded, so the replay was turned away after it and not as a
        // malformed HTTP request.
        QVERIFY(answered.startsWith("HTTP/1.1 101"));
        QVERIFY(!answered.contains("Tax returns"));
    }

    void aPeerThatLeavesMidRunKeepsWhatWasStored() {
        m_a->addVault(sharedVault, "Vault");
        m_a->addRevision(sharedVault, "card", 1);
        m_a->addAttachment(sharedVault, "att", "sealed");
        // A server that serves vaults and cards, then drops the connection.
        CorvaneWebSocketServer leaving(
            "device-l", "Leaving", owner,
            [this](QPointer<CorvaneConnection> connection,
                   CorvaneRequest request) -> QCoro::Task<> {
                // Closes without sending a response, so the client's request is still open when
                // the connection ends.
                if (request.action == CorvaneRequestAction::syncAttachments) {
                    co_await connection->close();
                    co_return;
                }
                co_await m_a->handler.handle(connection, std::move(request));
            },
            QHostAddress(QHostAddress::LocalHost), 0);
        // Makes the client ask with sync.attachments. With paging on offer it would send
        // attachments.list and the branch that closes would not be reached.
        leaving.setCapabilities({});
        runTask(leaving.start());
        CorvaneWebSocketClient client(m_b->deviceId, "B", owner);
        CorvaneConnection* connection = runTask(client.connect("127.0.0.1", leaving.serverPort()));
        CorvaneSync sync(m_b->source, owner);
        CORVANE_VERIFY_THROWS(runTask(sync.sync(connection)), StateError, "Connection closed");
        // Vault and revision were stored as their answers came and stay after the failure; there
        // is no rollback. A later run can start from them.
        QCOMPARE(m_b->vaultIds(), QStringList({sharedVault}));
        QCOMPARE(m_b->revisions(sharedVault), m_a->revisions(sharedVault));
        QCOMPARE(m_b->attachmentIds(sharedVault), QStringList());
        runTask(client.disconnect());
        runTask(leaving.stop());
    }

    void aPeerThatNeverAnswersTimesOut() {
        // The handler waits on this, and it is completed only in the last line of the test. Until
        // then the request gets no answer while the connection stays open.
        Completion<bool> never;
        CorvaneWebSocketServer silent(
            "device-s", "Silent", owner,
            [never](QPointer<CorvaneConnection>, CorvaneRequest) -> QCoro::Task<> {
                auto waiting = never.result();
                co_await waiting;
            },
            QHostAddress(QHostAddress::LocalHost), 0);
        runTask(silent.start());
        CorvaneWebSocketClient client(m_b->deviceId, "B", owner);
        CorvaneConnection* connection = runTask(client.connect("127.0.0.1", silent.serverPort()));
        CorvaneSync sync(m_b->source, owner);
        // Checks the type of the exception, which tells a silent peer apart from one that closed;
        // that one gives a StateError.
        QVERIFY_THROWS_EXCEPTION(TimeoutError, runTask(sync.sync(connection)));
        runTask(client.disconnect());
        runTask(silent.stop());
        never.complete(true);
    }

    void aRevisionNumberWithoutRoomForANextIsRefused() {
        m_b->addVault(sharedVault, "Vault");
        // One revision at the top of the range beside a real one just below it.
        const Card junk = m_a->sealedRevision(sharedVault, "junk", CardStore::highestRevision);
        // One below the top, 9223372036854775806. The highest number is the largest a qint64
        // holds, so adding one to it would overflow.
        const Card real = m_a->sealedRevision(sharedVault, "real", CardStore::highestRevision - 1);
        auto& odd = oddServer({{CorvaneRequestAction::syncCards, cardsPayload({junk, real})}});
        // Must exist before the run, since it is the run that prints the line looked for.
        ConsoleCapture console;
        runTask(syncWith(odd));
        QVERIFY(console.lines().contains(
            "Corvane sync skipped revision junk/9223372036854775807 of vault " + sharedVault +
            ": its number leaves no room for a next revision"));
        // The refused row does not fail the run: the revision that came with it in the same answer
        // is stored.
        QCOMPARE(m_b->revisions(sharedVault), QList<Card>{real});
        // The real one, one below the top, still leaves its card one more save.
        QCOMPARE(runTask(m_b->cards.getNextRevision("real", sharedVault)),
                 CardStore::highestRevision);
    }

    // Anyone can claim the owner id: what does not open with the vault's key is not stored.
    void receivedRowsThatDoNotOpenAreRefused() {
        m_b->addVault(sharedVault, "Vault");
        const Card real = m_a->sealedRevision(sharedVault, "real", 1);
        Card junk = m_a->sealedRevision(sharedVault, "junk", 1);
        // Three bytes that are no sealed content at all, while the rest of the row stays genuine.
        junk.encryptedData = QByteArray("\x01\x02\x03", 3);
        Card renumbered = real; // sealed as revision 1
        // The bytes are intact and made with the right key, but a seal made for revision 1 must
        // not open as revision 7.
        renumbered.revision = 7;
        Card moved = m_a->sealedRevision(onlyA, "real", 2); // another vault's revision
        // The row now claims the shared vault, while its content was sealed for another one.
        moved.vaultId = sharedVault;
        // The entry always states the shared vault, whatever vault its content was sealed for; a
        // second argument of onlyA thus makes one that must not open. The 8 is the length of
        // "contents".
        const auto attachment = [&](const QString& id, const QString& sealedFor) {
            const QByteArray sealed = m_a->sealAttachment(sealedFor, id, "contents");
            return CorvaneSyncAttachment{{id, sharedVault, id, "text/plain", 8}, sealed}.toJson();
        };
        // The list elements are objects and not string-and-value pairs, so nlohmann makes this an
        // array.
        nlohmann::ordered_json attachments = {attachment("att-moved", onlyA),
                                              attachment("att-good", sharedVault)};
        attachments.push_back(
            CorvaneSyncAttachment{{"att-junk", sharedVault, "j", "text/plain", 8}, "junk"}
                .toJson());
        auto& odd = oddServer(
            {{CorvaneRequestAction::syncCards, cardsPayload({junk, renumbered, moved, real})},
             {CorvaneRequestAction::syncAttachments, {{"attachments", attachments}}}});
        ConsoleCapture console;
        // Of four revisions and three attachments one each is stored, and refusing the others does
        // not stop the run. No vault is counted because B had it already.
        QCOMPARE(stored(runTask(syncWith(odd))), QString("0/1/1"));
        QCOMPARE(m_b->revisions(sharedVault), QList<Card>{real});
        QCOMPARE(m_b->attachmentIds(sharedVault), QStringList{"att-good"});
        // The folder is checked as well as the rows, since a refused attachment could leave its
        // file behind without a row to show it.
        QVERIFY(!QFile::exists(m_b->storage.folder() + "/att-junk.bin"));
        QVERIFY(!QFile::exists(m_b->storage.folder() + "/att-moved.bin"));
        const QString skipped =
            "Corvane sync skipped %1 of vault " + sharedVault + ": it does not open";
        // Counted exactly once each, so every refusal is reported and none is repeated. The
        // revision number in the text keeps the two rows of the card "real" apart.
        for (const char* what : {"revision junk/1", "revision real/7", "revision real/2",
                                 "attachment att-moved", "attachment att-junk"})
            QCOMPARE(console.count(skipped.arg(QLatin1String(what))), 1);
    }

    void aPeerAnswerThatDoesNotReadFailsTheRun_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("error");
        QTest::newRow("cards not a list") << "{\"cards\":{}}"
                                          << "Invalid cards payload";
        // Zero lies below the range of valid revision numbers, so the answer as a whole is
        // rejected. This differs from the number at the top of the range, where a single row is
        // skipped.
        QTest::newRow("bad revision")
            << "{\"cards\":[{\"cardId\":\"c\",\"vaultId\":\"v\",\"revision\":0}]}"
            << "Invalid revision";
        // A null payload marks this row: the server then sends ok = false and no payload.
        QTest::newRow("error response") << QString() << "Card sync failed";
    }
    void aPeerAnswerThatDoesNotReadFailsTheRun() {
        QFETCH(QString, payload);
        QFETCH(QString, error);
        m_b->addVault("v", "Vault");
        // Built here and not with oddServer, which marks its listed answers as successes and so
        // cannot send an error response.
        CorvaneWebSocketServer odd(
            "device-o", "Odd", owner,
            [&](QPointer<CorvaneConnection> connection, CorvaneRequest request) -> QCoro::Task<> {
                if (request.action != CorvaneRequestAction::syncCards) {
                    co_await m_a->handler.handle(connection, std::move(request));
                    co_return;
                }
                CorvaneResponse response;
                response.requestId = request.requestId;
                response.ok = !payload.isNull();
                if (response.ok)
                    response.payload = nlohmann::ordered_json::parse(payload.toStdString());
                connection->sendResponse(response);
            },
            QHostAddress(QHostAddress::LocalHost), 0);
        // Without extensions the client asks with sync.cards, the action this server answers
        // itself, and not with cards.keys.
        odd.setCapabilities({});
        runTask(odd.start());
        CorvaneWebSocketClient client(m_b->deviceId, "B", owner);
        CorvaneConnection* connection = runTask(client.connect("127.0.0.1", odd.serverPort()));
        CorvaneSync sync(m_b->source, owner);
        // Gives the error text, or an empty one if the run succeeds, which then fails the
        // comparison. The std::string returned by the lambda lives until the end of the full
        // expression, long enough for fromUtf8 to copy it.
        QCOMPARE(QString::fromUtf8([&] {
                     try {
                         runTask(sync.sync(connection));
                     } catch (const std::exception& e) {
                         return std::string(e.what());
                     }
                     return std::string();
                 }()
                                       .c_str()),
                 error);
        runTask(client.disconnect());
        runTask(odd.stop());
    }
};

// Creates a QCoreApplication, whose event loop the sockets need, without asking for a display. The
// moc output is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestSync)
#include "test_sync.moc"
