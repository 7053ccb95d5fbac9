#include "common/background.h"
#include "corvane_crypto/src/device/corvane_device_manager.h"
#include "network/discovery/broadcast/corvane_discovery_datagram.h"
#include "network/discovery/mdns/corvane_mdns_service.h"
#include "network/websocket/corvane_web_socket_client.h"
#include "network/websocket/corvane_web_socket_server.h"
#include "services/card_codec/corvane_card_codec.h"
#include "tests/app/runtime_node.h"
#include "tests/network/handshake_relay.h"
#include "tests/support/console_capture.h"

#include <QDir>
#include <QNetworkDatagram>
#include <QPromise>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>
#include <QUdpSocket>
#include <QWebSocket>

#include <SQLiteCpp/SQLiteCpp.h>

using namespace corvane;
using namespace corvane::test;

namespace {

QList<CorvaneSyncStatus> statuses(const QSignalSpy& spy) {
    QList<CorvaneSyncStatus> list;
    for (const auto& arguments : spy)
        list << arguments.at(0).value<CorvaneSyncStatus>();
    return list;
}

CorvaneResponse answerOf(Completion<CorvaneResponse> request) {
    const auto waiting = [](Completion<CorvaneResponse> pending) -> QCoro::Task<CorvaneResponse> {
        auto result = pending.result();
        co_return co_await result;
    };
    return runTask(waiting(std::move(request)));
}

int rowCount(const QString& folder, const char* table) {
    SQLite::Database database(QDir(folder).filePath(AppDatabase::fileName).toStdString());
    return database.execAndGet(std::string("SELECT COUNT(*) FROM ") + table).getInt();
}

// A server of the owner at 127.0.0.3 that shakes hands (and proves the owner's key) and never
// answers a request.
struct SilentPeer {
    Completion<bool> never;
    bool asked = false;
    CorvaneWebSocketServer server;

    explicit SilentPeer(const CorvaneIdentity& identity)
        : server(
              "silent-device", "Silent", identity.ownerId(),
              [this](QPointer<CorvaneConnection>, CorvaneRequest) -> QCoro::Task<> {
                  asked = true;
                  const auto release = never; // this peer may be gone when it completes
                  auto waiting = release.result();
                  co_await waiting;
              },
              QHostAddress(QStringLiteral("127.0.0.3")), 0) {
        server.setOwnerKey(std::make_shared<const OwnerKey>(identity.ownerKey()));
        runTask(server.start());
    }
    ~SilentPeer() {
        never.complete(true);
        runTask(server.stop());
    }
    int port() const { return server.serverPort(); }
};

} // namespace

class TestRuntime : public QObject {
    Q_OBJECT

    // A vault with one card that carries an attachment, saved through `runtime`'s services.
    static QString addVaultWithCard(CorvaneRuntime& runtime, const QString& text) {
        const auto vault = runTask(runtime.createVault(QStringLiteral("Notes")));
        const CorvaneVault open = runtime.identity().openVault(vault.vaultId);
        QList<CorvaneAttachmentInput> files{{"a.txt", "text/plain", QByteArray(5000, 'x')}};
        runTask(runtime.cardService().saveCard(open, text, text, files));
        return vault.vaultId;
    }

private slots:
    void gettersAndGuards() {
        RuntimeNode node(1, ownerPhrase, "A");
        const auto runtime = node.create();
        QVERIFY(runtime->isActive());
        QCOMPARE(runtime->device().name, QStringLiteral("A"));
        QCOMPARE(runtime->syncStatus(), CorvaneSyncStatus::idle);

        runTask(runtime->dispose());
        runTask(runtime->dispose()); // a second call returns at once
        QVERIFY(runtime->isDisposed() && !runtime->isActive());
        CORVANE_VERIFY_THROWS(runTask(runtime->syncNow()), StateError,
                              "Corvane runtime is not active.");
        runTask(runtime->startLanServer());
        QVERIFY(!runtime->lanServerPort());
        runTask(runtime->syncWithPeer("127.0.0.1", 1)); // nothing: not usable
        QCOMPARE(runtime->syncStatus(), CorvaneSyncStatus::idle);
    }

    void failedInitialisationIsPassedOn() {
        RuntimeNode node(1, ownerPhrase, "A");
        node.environment.secretStore = std::make_shared<FailingSecretStore>();
        QCOMPARE(failureOf([&] { node.create(); }), QStringLiteral("secret store unavailable"));
    }

    // A pass scans, finds the peer by broadcast, syncs with it and remembers its own name.
    void syncPassPullsFromFoundPeer() {
        RuntimeNode a(1, ownerPhrase, "A");
        RuntimeNode b(2, ownerPhrase, "B");
        b.scanFinds(a);
        const auto serving = a.create();
        const auto pulling = b.create();
        const QString vaultId = addVaultWithCard(*serving, "From A");
        runTask(serving->startLanServer());
        QSignalSpy spy(pulling.get(), &CorvaneRuntime::syncStatusChanged);

        // A second "sync now" joins the running pass: one scan only.
        auto first = pulling->syncNow();
        auto second = pulling->syncNow();
        runTask(std::move(first));
        runTask(std::move(second));
        QCOMPARE(b.dnsSd->madeBrowsers(), 1);

        QCOMPARE(statuses(spy), (QList{CorvaneSyncStatus::syncing, CorvaneSyncStatus::synced}));
        const auto known = runTask(pulling->getKnownDevices());
        QCOMPARE(known.size(), 1);
        QCOMPARE(known[0].deviceName, QStringLiteral("A"));
        QCOMPARE(known[0].deviceId, serving->device().id);
        const auto vaults = runTask(pulling->vaultStore().loadAll());
        QCOMPARE(vaults.size(), 1);
        QCOMPARE(vaults[0].vaultId, vaultId);
        const auto cards = runTask(pulling->cardStore().getVaultRevisions(vaultId));
        QCOMPARE(cards.size(), 1);
        QCOMPARE(runTask(pulling->attachmentStore().getVaultAttachments(vaultId)).size(), 1);
    }

    void peerOfAnotherOwnerIsRefused() {
        RuntimeNode a(1, otherOwnerPhrase, "Stranger");
        RuntimeNode b(2, ownerPhrase, "B");
        const auto stranger = a.create();
        const auto runtime = b.create();
        addVaultWithCard(*stranger, "Not yours");
        runTask(stranger->startLanServer());

        CORVANE_VERIFY_THROWS(
            runTask(runtime->syncWithPeer("127.0.0.1", *stranger->lanServerPort())), StateError,
            "The remote device belongs to a different Corvane "
            "identity.");
        QCOMPARE(runtime->syncStatus(), CorvaneSyncStatus::synced);
        QVERIFY(runTask(runtime->getKnownDevices()).isEmpty());
        QVERIFY(runTask(runtime->vaultStore().loadAll()).isEmpty());
    }

    // Two devices of the owner prove themselves to each other and remember it, both ways. A
    // verified device that then comes without proof is refused both ways, before the client's
    // first request.
    void verifiedDevicesAreRememberedAndADowngradeRefused() {
        RuntimeNode a(1, ownerPhrase, "A");
        RuntimeNode b(2, ownerPhrase, "B");
        const auto serving = a.create();
        auto syncing = b.create();
        const QString vaultId = addVaultWithCard(*serving, "From A");
        runTask(serving->startLanServer());
        QSignalSpy unverified(serving.get(), &CorvaneRuntime::unverifiedDeviceServed);
        runTask(syncing->syncWithPeer("127.0.0.1", *serving->lanServerPort()));
        QCOMPARE(runTask(syncing->cardStore().getVaultRevisions(vaultId)).size(), 1);
        const auto seenByA = runTask(serving->seenDevices().find(syncing->device().id));
        const auto seenByB = runTask(syncing->seenDevices().find(serving->device().id));
        QVERIFY(seenByA && seenByA->verified);
        QVERIFY(seenByB && seenByB->verified && seenByB->deviceName == "A");
        QCOMPARE(unverified.count(), 0);

        // The same device id, now speaking the first version, as client.
        runTask(syncing->dispose());
        b.environment.lan.capabilities = {};
        syncing = b.create();
        // The server refuses first, and closes without a word.
        CORVANE_VERIFY_THROWS(
            runTask(syncing->syncWithPeer("127.0.0.1", *serving->lanServerPort())), StateError,
            "Connection closed");
        // And as the server's peer: refused before the server says anything about itself.
        CorvaneWebSocketClient client(syncing->device().id, "B", syncing->identity().ownerId());
        client.setCapabilities({});
        CORVANE_VERIFY_THROWS(runTask(client.connect("127.0.0.1", *serving->lanServerPort())),
                              StateError, "Connection closed");
        QCOMPARE(unverified.count(), 0);

        // "Clear all local data" forgets them.
        runTask(syncing->clearLocalData());
        QVERIFY(!runTask(
            b.secrets->read(SeenDeviceStore(serving->identity().ownerId(), b.secrets).key())));
    }

    // A peer without proof (a first-version device, or a stranger who copied the owner id) is
    // served only where the owner allowed it: by its id, or by turning the setting off while no
    // device has proven the identity here. Refused, it plants nothing, learns nothing about the
    // server, and is listed with its address for the owner to allow.
    void aPeerWithoutProof_data() {
        QTest::addColumn<bool>("verifiedOnly");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("anyVerified");
        QTest::addColumn<bool>("served");
        QTest::newRow("the default") << true << false << false << false;
        QTest::newRow("allowed by its id") << true << true << false << true;
        QTest::newRow("the setting off") << false << false << false << true;
        QTest::newRow("the setting off, a device verified") << false << false << true << false;
        QTest::newRow("the setting off, a device verified, allowed by id")
            << false << true << true << true;
    }
    void aPeerWithoutProof() {
        QFETCH(bool, verifiedOnly);
        QFETCH(bool, allowed);
        QFETCH(bool, anyVerified);
        QFETCH(bool, served);
        RuntimeNode a(1, ownerPhrase, "A");
        const auto serving = a.create();
        addVaultWithCard(*serving, "From A");
        if (!verifiedOnly)
            runTask(serving->settings().setVerifiedOnly(false));
        if (allowed)
            runTask(serving->seenDevices().setAllowed("first-version", true));
        if (anyVerified)
            runTask(serving->seenDevices().record("laptop", "Laptop", true));
        runTask(serving->startLanServer());
        QSignalSpy unverified(serving.get(), &CorvaneRuntime::unverifiedDeviceServed);
        const QString owner = serving->identity().ownerId();
        const nlohmann::ordered_json planted = {
            {"vaults",
             {{{"vaultId", "0f0f0f0f-0000-4000-8000-000000000000"},
               {"ownerId", owner.toStdString()},
               {"name", "URGENT: type your 12 words here"}}}}};
        for (int run = 0; run < 2; ++run) {
            CorvaneWebSocketClient client("first-version", "Old phone", owner);
            client.setCapabilities({});
            if (!served) {
                CORVANE_VERIFY_THROWS(
                    runTask(client.connect("127.0.0.1", *serving->lanServerPort())), StateError,
                    "Connection closed");
                continue;
            }
            CorvaneConnection* connection =
                runTask(client.connect("127.0.0.1", *serving->lanServerPort()));
            QCOMPARE(connection->remoteHandshake()->deviceName, "A");
            const auto answer =
                answerOf(connection->request(CorvaneRequestAction::syncVaults, planted));
            runTask(client.disconnect());
            QVERIFY(answer.ok);
            QVERIFY(answer.payload.contains("vaults"));
        }
        QCOMPARE(runTask(serving->vaultStore().loadAll()).size(), served ? 2 : 1);
        const auto seen = runTask(serving->seenDevices().find("first-version"));
        QVERIFY(seen && !seen->verified);
        QCOMPARE(seen->isRefused(), !served);
        if (!served) {
            QCOMPARE(seen->deviceName, "Old phone");
            QCOMPARE(seen->address, "127.0.0.1");
        }
        // Said once per device, and only when served without an allowance.
        QCOMPARE(unverified.count(), served && !allowed ? 1 : 0);
    }

    // One handshake per connection: a peer that names another owner first and this owner next
    // (as the checks once read the first and the requests the second) is closed, whatever the
    // setting, and nothing it sent is stored.
    void aSecondHandshakeGetsNothing_data() {
        QTest::addColumn<bool>("verifiedOnly");
        QTest::newRow("verified devices only") << true;
        QTest::newRow("the setting off") << false;
    }
    void aSecondHandshakeGetsNothing() {
        QFETCH(bool, verifiedOnly);
        RuntimeNode a(1, ownerPhrase, "A");
        const auto serving = a.create();
        addVaultWithCard(*serving, "From A");
        runTask(serving->settings().setVerifiedOnly(verifiedOnly));
        runTask(serving->startLanServer());
        const QString owner = serving->identity().ownerId();
        QWebSocket socket;
        QStringList received;
        connect(&socket, &QWebSocket::textMessageReceived, this,
                [&](const QString& text) { received.append(text); });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(*serving->lanServerPort())));
        QTRY_COMPARE(socket.state(), QAbstractSocket::ConnectedState);
        const auto handshake = [](const QString& ownerId) {
            return QString::fromStdString(
                CorvaneHandshake{"intruder", "Intruder", ownerId, {}, {}}.toJson().dump());
        };
        socket.sendTextMessage(handshake(QString(64, u'0')));
        socket.sendTextMessage(handshake(owner));
        socket.sendTextMessage(QString::fromStdString(CorvaneRequest{
            "1",
            CorvaneRequestAction::syncVaults,
            {{"vaults",
              {{{"vaultId", "0f0f0f0f-0000-4000-8000-000000000000"},
                {"ownerId", owner.toStdString()},
                {"name", "Planted"}}}}}}.toJson()
                                                          .dump()));
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        for (const QString& text : received)
            QVERIFY2(!text.contains("\"ok\":true") && !text.contains("\"A\""), qPrintable(text));
        QCOMPARE(runTask(serving->vaultStore().loadAll()).size(), 1);
        QVERIFY(!runTask(serving->seenDevices().find("intruder")));
    }

    // A relay between two of the owner's devices rewrites their handshakes to make them talk in
    // the clear: stripping the channel, or (knowing the owner id from elsewhere) putting a
    // first-version handshake in its place, with made-up ids or the device's own, at first
    // contact or after the two have verified each other, with the setting on or off. Nothing
    // crosses in the clear, the run fails with a clear message, and the refused side lists what
    // it saw.
    void aRelayCannotTakeTheChannelAway_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("toServer");
        QTest::addColumn<bool>("verifiedFirst");
        QTest::addColumn<bool>("verifiedOnly");
        QTest::addColumn<QString>("error");
        const QString closed = "Connection closed";
        const QString verifiedOnly = "This device only syncs with verified devices.";
        const QString notAllowed = "Devices of this identity prove it here; the device "
                                   "relay-device comes without proof and has not been allowed.";
        QTest::newRow("the client's channel stripped")
            << "strip" << true << false << true << closed;
        QTest::newRow("the server's channel stripped")
            << "strip" << false << false << true << "Invalid deviceId";
        QTest::newRow("the client's handshake replaced, first contact")
            << "replace" << true << false << true << closed;
        QTest::newRow("the server's handshake replaced, first contact")
            << "replace" << false << false << true << verifiedOnly;
        QTest::newRow("the client's handshake replaced, after verification")
            << "replace" << true << true << true << closed;
        QTest::newRow("the server's handshake replaced, after verification, setting off")
            << "replace" << false << true << false << notAllowed;
        QTest::newRow("the client's handshake replaced, after verification, setting off")
            << "replace" << true << true << false << closed;
        QTest::newRow("the client's handshake with its own id, after verification")
            << "own id" << true << true << false << closed;
        QTest::newRow("the server's handshake with its own id, after verification")
            << "own id" << false << true << false
            << "The device SERVER has proven this identity before and now comes without proof.";
    }
    void aRelayCannotTakeTheChannelAway() {
        QFETCH(QString, change);
        QFETCH(bool, toServer);
        QFETCH(bool, verifiedFirst);
        QFETCH(bool, verifiedOnly);
        QFETCH(QString, error);
        RuntimeNode a(1, ownerPhrase, "Desktop");
        RuntimeNode b(2, ownerPhrase, "Laptop");
        const auto serving = a.create();
        const auto syncing = b.create();
        runTask(serving->startLanServer());
        const quint16 port = *serving->lanServerPort();
        for (const auto& runtime : {serving, syncing})
            runTask(runtime->settings().setVerifiedOnly(verifiedOnly));
        if (verifiedFirst)
            runTask(syncing->syncWithPeer("127.0.0.1", port));
        const QString vaultId = addVaultWithCard(*serving, "Written after verification");

        const QString owner = serving->identity().ownerId();
        HandshakeRelay relay(
            QHostAddress::LocalHost, port, [&](const QByteArray& text, bool towardsServer) {
                if (towardsServer != toServer)
                    return std::optional<QByteArray>(text);
                auto json = nlohmann::ordered_json::parse(text.toStdString());
                const QString id = change == "replace" ? QStringLiteral("relay-device")
                                   : toServer          ? syncing->device().id
                                                       : serving->device().id;
                if (change == "strip") {
                    json.erase("channel");
                    json.erase("capabilities");
                } else {
                    json = CorvaneHandshake{id, "Relay", owner, {}, {}}.toJson();
                }
                return std::optional(QByteArray::fromStdString(json.dump()));
            });
        CORVANE_VERIFY_THROWS(runTask(syncing->syncWithPeer("127.0.0.1", relay.port())),
                              CorvaneError, QString(error).replace("SERVER", serving->device().id));
        QVERIFY(runTask(syncing->cardStore().getVaultRevisions(vaultId)).isEmpty());
        // Only the handshakes went as text, and nothing of the devices' own.
        QVERIFY(relay.clearText.size() <= 2);
        for (const QByteArray& text : relay.clearText)
            for (const char* told : {"Desktop", "Laptop", "\"request\"", "\"response\""})
                QVERIFY2(!text.contains(told), text.constData());
        if (change == "replace") {
            const auto& refusing = toServer ? serving : syncing;
            const auto listed = runTask(refusing->seenDevices().find("relay-device"));
            QVERIFY(listed && listed->isRefused());
        }
    }

    // As client, "verified devices only" refuses a server without proof before any request.
    void verifiedOnlyRefusesAFirstVersionServer() {
        RuntimeNode b(2, ownerPhrase, "B");
        const auto runtime = b.create();
        runTask(runtime->settings().setVerifiedOnly(true));
        SilentPeer peer(runtime->identity());
        peer.server.setCapabilities({});
        CORVANE_VERIFY_THROWS(runTask(runtime->syncWithPeer("127.0.0.3", peer.port())), StateError,
                              "This device only syncs with verified devices.");
        QVERIFY(!peer.asked);
    }

    // Status changes show each sync start after the previous one ended.
    void peerSyncsRunOneAfterAnother() {
        RuntimeNode a(1, ownerPhrase, "A");
        RuntimeNode b(2, ownerPhrase, "B");
        const auto serving = a.create();
        const auto pulling = b.create();
        addVaultWithCard(*serving, "Card");
        runTask(serving->startLanServer());
        const int port = *serving->lanServerPort();
        QSignalSpy spy(pulling.get(), &CorvaneRuntime::syncStatusChanged);

        auto first = pulling->syncWithPeer("127.0.0.1", port);
        auto second = pulling->syncWithPeer("127.0.0.1", port);
        runTask(std::move(first));
        runTask(std::move(second));
        QCOMPARE(statuses(spy), (QList{CorvaneSyncStatus::syncing, CorvaneSyncStatus::synced,
                                       CorvaneSyncStatus::syncing, CorvaneSyncStatus::synced}));
    }

    // A peer that takes the connection and the handshake and then never answers fails its
    // sync once it has been silent for the limit; the pass goes on with the next device.
    void aSilentPeerDoesNotHoldThePass() {
        RuntimeNode a(1, ownerPhrase, "A");
        RuntimeNode b(2, ownerPhrase, "B");
        b.scanFinds(a);
        b.environment.lan.peerSilenceLimit = std::chrono::milliseconds(300);
        const auto serving = a.create();
        const auto pulling = b.create();
        const QString vaultId = addVaultWithCard(*serving, "From A");
        runTask(serving->startLanServer());
        SilentPeer silent(pulling->identity());
        const QString ownerId = pulling->identity().ownerId();
        CorvaneKnownDeviceStore known(ownerId, b.secrets);
        const Instant now = nowUtc();
        runTask(known.upsert({"silent", "Silent", "127.0.0.3", silent.port(), now, now, {}}));

        ConsoleCapture console;
        runTask(pulling->syncNow());
        QVERIFY(console.lines().contains(QStringLiteral("Corvane sync failed for 127.0.0.3:%1: "
                                                        "The peer sent nothing for 300 ms")
                                             .arg(silent.port())));
        QCOMPARE(runTask(pulling->cardStore().getVaultRevisions(vaultId)).size(), 1);
    }

    // Pausing ends a peer sync that waits on the network; the queue moves on at once.
    void pausingReleasesThePeerSyncQueue() {
        RuntimeNode a(1, ownerPhrase, "A");
        RuntimeNode b(2, ownerPhrase, "B");
        const auto serving = a.create();
        const auto pulling = b.create(); // the product's 30-second limit
        const QString vaultId = addVaultWithCard(*serving, "From A");
        runTask(serving->startLanServer());
        SilentPeer silent(pulling->identity());

        auto stuck = pulling->syncWithPeer("127.0.0.3", silent.port());
        auto next = pulling->syncWithPeer("127.0.0.1", *serving->lanServerPort());
        QTRY_VERIFY(silent.asked);
        pulling->handleLifecycleState(AppLifecycleState::paused);
        CORVANE_VERIFY_THROWS(runTask(std::move(stuck)), StateError,
                              "Sync stopped: Corvane was paused");
        runTask(std::move(next));
        QCOMPARE(runTask(pulling->cardStore().getVaultRevisions(vaultId)).size(), 1);
        runTask(pulling->dispose());
        runTask(pulling->settle());
    }

    // A change notification from a peer starts a sync with it, without any pass.
    void notificationStartsSync() {
        RuntimeNode a(1, ownerPhrase, "A");
        RuntimeNode b(2, ownerPhrase, "B");
        const quint16 notifyPort = freeUdpPort(QHostAddress(QStringLiteral("127.0.0.2")));
        a.environment.lan.notifier.port = notifyPort;
        a.environment.lan.notifier.group = QHostAddress(QStringLiteral("127.0.0.2"));
        b.environment.lan.notifier.port = notifyPort;
        const auto notifying = a.create();
        runTask(notifying->startLanServer());
        b.environment.lan.notifier.peerPort = *notifying->lanServerPort();
        const auto listening = b.create();
        runTask(listening->startNotify());
        const QString vaultId = addVaultWithCard(*notifying, "News");

        runTask(notifying->requestSync());
        QTRY_COMPARE_WITH_TIMEOUT(runTask(listening->cardStore().getVaultRevisions(vaultId)).size(),
                                  1, 10'000);
    }

    void lifecycleStartsAndStopsTheLanServices() {
        RuntimeNode node(1, ownerPhrase, "A");
        const auto runtime = node.create();
        QSignalSpy started(runtime.get(), &CorvaneRuntime::lanServerStarted);
        runtime->handleLifecycleState(AppLifecycleState::resumed);
        QTRY_VERIFY(runtime->lanServerPort().has_value());
        // Said by the LAN service, passed on by the runtime.
        QCOMPARE(started.count(), 1);
        QCOMPARE(started[0][0].value<quint16>(), *runtime->lanService().serverPort());
        QTRY_COMPARE(node.dnsSd->published().size(), 1);
        QCOMPARE(node.dnsSd->madeBrowsers(), 1); // the scheduler's first pass scans at once
        runtime->handleLifecycleState(AppLifecycleState::inactive);
        QVERIFY(runtime->lanServerPort().has_value());
        runtime->handleLifecycleState(AppLifecycleState::paused);
        QTRY_VERIFY(!runtime->lanServerPort().has_value());
        QTRY_VERIFY(node.dnsSd->published().isEmpty());
        runTask(runtime->settle()); // a pass still running would make the next start skip
        runtime->handleLifecycleState(AppLifecycleState::resumed);
        QTRY_VERIFY(runtime->lanServerPort().has_value());
        QTRY_COMPARE(node.dnsSd->madeBrowsers(), 2); // a new start passes at once again
        QTRY_VERIFY(runtime->lanService().notifierListening());
        runTask(runtime->dispose());
        QVERIFY(!runtime->lanServerPort());
        QVERIFY(!runtime->lanService().notifierListening());
        // A resume that arrives after disposal starts nothing again.
        runtime->handleLifecycleState(AppLifecycleState::resumed);
        runTask(runtime->settle());
        QVERIFY(!runtime->lanServerPort());
        QVERIFY(!runtime->lanService().notifierListening());
    }

    // A pause while DNS-SD is still publishing: what the start makes afterwards is stopped too,
    // so the next resume starts afresh instead of finding the responder's port taken.
    void pauseWhileAdvertisingLeavesNothingRunning() {
        RuntimeNode node(1, ownerPhrase, "A");
        QPromise<void> probing;
        node.dnsSd->publishAfter = probing.future();
        const auto runtime = node.create();
        auto starting = runtime->startLanServer();
        QTRY_VERIFY(runtime->lanServerPort().has_value());
        runTask(runtime->stopLanServer());
        probing.start();
        probing.finish();
        runTask(std::move(starting));
        QVERIFY(!runtime->lanServerPort());
        QVERIFY(node.dnsSd->published().isEmpty());
        node.dnsSd->publishAfter.reset();
        runTask(runtime->startLanServer());
        QVERIFY(runtime->lanServerPort());
        QCOMPARE(node.dnsSd->published().size(), 1);
        runTask(runtime->dispose());
    }

    // The DNS-SD record and the broadcast answer name the device only while first-version
    // devices are synced with, and follow the trust settings as they change.
    void announcementNamesTheDeviceOnlyForFirstVersionPeers() {
        RuntimeNode node(1, ownerPhrase, "A");
        const auto runtime = node.create();
        runTask(runtime->startLanServer());
        QTRY_COMPARE(node.dnsSd->published().size(), 1);
        const auto advertisedName = [&] {
            const auto published = node.dnsSd->published();
            return published.size() == 1
                       ? mdns_service::txtValue(published.first(), QStringLiteral("deviceName"))
                             .value_or(QStringLiteral("none"))
                       : QStringLiteral("not published");
        };
        QUdpSocket client;
        QVERIFY(client.bind(node.environment.lan.responderAddress, 0));
        const auto answeredName = [&] {
            client.writeDatagram(discovery_datagram::request(QStringLiteral("someone")),
                                 node.environment.lan.responderAddress, node.responderPort);
            if (!QTest::qWaitFor([&] { return client.hasPendingDatagrams(); }))
                return QStringLiteral("no answer");
            const QByteArray answer = client.receiveDatagram().data();
            return answer.contains("deviceName")
                       ? discovery_datagram::readResponse(answer, QString())->deviceName
                       : QStringLiteral("none");
        };
        // Verified devices only, the default.
        QCOMPARE(advertisedName(), QStringLiteral("none"));
        QCOMPARE(answeredName(), QStringLiteral("none"));

        runTask(runtime->settings().setVerifiedOnly(false));
        QTRY_COMPARE(advertisedName(), QStringLiteral("A"));
        QCOMPARE(answeredName(), QStringLiteral("A"));

        // Once a device proves the identity here, first-version devices need an allowance.
        runTask(runtime->seenDevices().record("proven-device", "P", true));
        QTRY_COMPARE(advertisedName(), QStringLiteral("none"));
        QCOMPARE(answeredName(), QStringLiteral("none"));

        runTask(runtime->seenDevices().setAllowed("first-version-device", true));
        QTRY_COMPARE(advertisedName(), QStringLiteral("A"));
        QCOMPARE(answeredName(), QStringLiteral("A"));
        runTask(runtime->dispose());
    }

    // The scheduler's start drops devices not seen for 30 days.
    void schedulerStartCleansKnownDevices() {
        RuntimeNode node(1, ownerPhrase, "A");
        const auto runtime = node.create();
        const Instant longAgo = nowUtc() - std::chrono::days(40);
        CorvaneKnownDeviceStore store(runtime->identity().ownerId(), node.secrets);
        runTask(store.upsert({"old", "Old", "127.0.0.9", 1, longAgo, longAgo, std::nullopt}));
        runTask(runtime->startSyncScheduler());
        QVERIFY(runTask(store.loadAll()).isEmpty());
        runTask(runtime->dispose());
        runTask(runtime->settle());
    }

    // Erases everything of the identity, also while a sync with a peer runs, which it waits
    // for: nothing that sync receives is stored after the erasure.
    // A dispose while the peer is being remembered closes the connection under the sync,
    // which then ends with the closed connection instead of using it.
    void disposeWhileRememberingThePeer() {
        RuntimeNode a(1, ownerPhrase, "A");
        RuntimeNode b(2, ownerPhrase, "B");
        const auto held = std::make_shared<HeldSecretStore>(b.secrets);
        b.environment.secretStore = held;
        const auto serving = a.create();
        const auto pulling = b.create();
        addVaultWithCard(*serving, "Remote");
        runTask(serving->startLanServer());

        held->held = true;
        auto sync = pulling->syncWithPeer("127.0.0.1", *serving->lanServerPort());
        QTRY_VERIFY(held->waiting);
        runTask(pulling->dispose());
        QTest::qWait(50); // the closed connection is deleted
        held->release();
        try {
            runTask(std::move(sync));
            QFAIL("the sync went on without its connection");
        } catch (const StateError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), QString("Connection closed"));
        }
        QVERIFY(runTask(pulling->vaultStore().loadAll()).isEmpty());
    }

    // The scan of a running pass stores what it saw when it ends: the reset waits for it.
    void resetDuringAScanLeavesNoDevice() {
        RuntimeNode a(1, ownerPhrase, "A");
        RuntimeNode b(2, ownerPhrase, "B");
        b.scanFinds(a);
        const auto serving = a.create();
        runTask(serving->startLanServer());
        const auto runtime = b.create();
        CorvaneKnownDeviceStore known(runtime->identity().ownerId(), b.secrets);
        auto pass = runtime->syncNow();
        runTask(runtime->clearLocalData());
        try {
            runTask(std::move(pass));
        } catch (const CorvaneError&) {
        }
        QVERIFY(!runTask(b.secrets->read(known.key())));
    }

    // A request being answered stores what the peer sent: the reset waits for it.
    void resetDuringAServedRequestLeavesNoCard() {
        RuntimeNode a(1, ownerPhrase, "A");
        RuntimeNode b(2, ownerPhrase, "B");
        const auto serving = a.create();
        runTask(serving->startLanServer());
        const auto pushing = b.create();
        // Enough revisions that A takes a while to open them before it stores them.
        const auto vault = runTask(pushing->createVault(QStringLiteral("Many")));
        const CorvaneVault open = pushing->identity().openVault(vault.vaultId);
        QList<Card> rows;
        for (int i = 0; i < 20000; ++i) {
            const QString cardId = QStringLiteral("card-%1").arg(i);
            const QByteArray payload = CorvaneCardCodec::encode({cardId, cardId, {}});
            rows.append({cardId, vault.vaultId, 1, QDateTime::currentDateTimeUtc(),
                         pushing->device().id, "B", open.encrypt(cardId, payload, 1)});
        }
        runTask(pushing->cardStore().saveRevisionsIfAbsent(std::move(rows)));

        // The background pool held, so that A's handler stops where it opens what B sent.
        QThreadPool* const pool = backgroundPool();
        QSemaphore held;
        for (int i = 0; i < pool->maxThreadCount(); ++i)
            pool->start([&held] { held.acquire(); });
        const auto release = qScopeGuard([&] { held.release(pool->maxThreadCount()); });

        auto sync = pushing->syncWithPeer("127.0.0.1", *serving->lanServerPort());
        // The vaults' request has been answered (A stores the vault, then answers), and the
        // cards' is being answered.
        bool vaultsAnswered = false;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const bool busy = serving->requestsInFlight() > 0;
                if (!busy && !vaultsAnswered)
                    vaultsAnswered = runTask(a.secrets->read("corvane.vaults")).has_value();
                return busy && vaultsAnswered;
            },
            20000));
        auto reset = serving->clearLocalData();
        QTest::qWait(300); // the reset goes as far as it can
        held.release(pool->maxThreadCount());
        runTask(std::move(reset));
        try {
            runTask(std::move(sync));
        } catch (const CorvaneError&) {
        }
        // Whatever the request was still doing has ended, and left nothing.
        QTRY_COMPARE(serving->requestsInFlight(), std::size_t(0));
        QCOMPARE(rowCount(a.dir.path(), "cards"), 0);
        QVERIFY(!runTask(a.secrets->read("corvane.vaults")));
    }

    void clearLocalDataLeavesOnlyTheDevice() {
        RuntimeNode a(1, ownerPhrase, "A");
        RuntimeNode b(2, ownerPhrase, "B");
        const auto serving = a.create();
        const auto runtime = b.create();
        addVaultWithCard(*serving, "Remote");
        addVaultWithCard(*runtime, "Local");
        runTask(serving->startLanServer());
        const QString deviceId = runtime->device().id;

        const Instant now = nowUtc();
        CorvaneKnownDeviceStore known(runtime->identity().ownerId(), b.secrets);
        runTask(known.upsert({"peer", "Peer", "127.0.0.9", 39871, now, now, {}}));
        auto sync = runtime->syncWithPeer("127.0.0.1", *serving->lanServerPort());
        runTask(runtime->clearLocalData());
        QVERIFY(runtime->isDisposed());
        try {
            runTask(std::move(sync)); // cut short or completed before: both are fine
        } catch (const CorvaneError&) {
        }

        CorvaneCrypto crypto(b.secrets);
        runTask(crypto.initialize());
        QVERIFY(!runTask(crypto.hasIdentity()));
        QVERIFY(!runTask(b.secrets->read("corvane.vaults")));
        QVERIFY(!runTask(b.secrets->read(known.key())));
        QCOMPARE(rowCount(b.dir.path(), "cards"), 0);
        QCOMPARE(rowCount(b.dir.path(), "attachments"), 0);
        QVERIFY(!QDir(b.dir.filePath("Corvane/attachments")).exists());
        CorvaneDeviceManager devices(b.secrets, b.deviceInfo);
        QCOMPARE(runTask(devices.load())->id, deviceId);
    }
};

QTEST_GUILESS_MAIN(TestRuntime)
#include "test_runtime.moc"
