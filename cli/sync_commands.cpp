/*
 * Syncs once, either with one named host or with the known devices. The first way builds its own
 * session, trust check and client, and syncs over a single connection; the second opens the app
 * and lets its runtime do the pass. Both hold back a failure until their network side is shut
 * down, then rethrow it.
 */
#include "app/settings/peer_trust.h"
#include "cli/app_session.h"
#include "cli/cli_context.h"
#include "cli/command.h"
#include "cli/node_lock.h"
#include "cli/sync_session.h"
#include "common/errors.h"
#include "network/sync/corvane_sync.h"
#include "network/websocket/corvane_web_socket_client.h"
#include "network/websocket/corvane_web_socket_server.h"

#include <QCommandLineParser>

namespace corvane::cli {

namespace {

struct Peer {
    QString host;
    quint16 port = CorvaneWebSocketServer::defaultPort;
};

// "HOST" or "HOST:PORT"; the port defaults to the product's.
Peer parsePeer(const QString& text) {
    Peer peer{text};
    // "nas:4000" splits into host "nas" and port 4000, and plain "nas" keeps the default port.
    // "nas:" fails because an empty port is not a number, and ":4000" fails the host check below.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon >= 0) {
        bool ok = false;
        const uint port = text.mid(colon + 1).toUInt(&ok);
        // The range is checked on the wide number, before the cast: 70000 would otherwise turn
        // into port 4464.
        if (!ok || port == 0 || port > 65535)
            throw ArgumentError("HOST[:PORT]", "the port must be 1 to 65535");
        peer = {text.left(colon), static_cast<quint16>(port)};
    }
    if (peer.host.isEmpty())
        throw ArgumentError("HOST[:PORT]", "must name a host");
    return peer;
}

QCoro::Task<int> syncPeer(CliContext& context, const QCommandLineParser& parser) {
    const Peer peer = parsePeer(parser.positionalArguments().at(0));
    const auto session = co_await openSyncSession(context);
    const auto secrets = co_await context.secretStore();
    // Declared before the client, and so destroyed after it, because the admission callback refers
    // to it.
    PeerTrust trust(session->ownerId, std::make_shared<SeenDeviceStore>(session->ownerId, secrets),
                    std::make_shared<DeviceSettings>(secrets));
    CorvaneWebSocketClient client(session->device.id, session->device.name, session->ownerId);
    client.setCapabilities(capabilitiesFor(parser));
    client.setOwnerKey(session->ownerKey);
    CorvaneSync sync(session->source, session->ownerId);
    // A coroutine lambda keeps its captures in the lambda object, not in its own frame, so it is
    // named here to stay alive while the connection is being made.
    const CorvaneWebSocketClient::Admission admit =
        [&trust](CorvaneHandshake server, bool proven,
                 QString address) -> QCoro::Task<std::optional<QString>> {
        auto admitting = trust.admit(std::move(server), proven, std::move(address));
        const PeerTrust::Decision decision = co_await std::move(admitting);
        co_return decision.refusal;
    };
    // C++ allows no co_await inside a catch block, so the exception is kept and the disconnect
    // awaited after it, on success and failure alike.
    std::exception_ptr failure;
    try {
        auto connecting = client.connectTrusted(peer.host, peer.port, admit);
        CorvaneConnection* connection = co_await std::move(connecting);
        // Named: a QPointer made from the raw pointer inside the awaited call is destroyed twice.
        QPointer<CorvaneConnection> open = connection;
        if (!open)
            throw StateError("Connection closed");
        // Qt clears a QPointer when its object is deleted, so a connection that goes away during
        // the sync leaves this one null, not dangling.
        co_await sync.sync(open);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await client.disconnect();
    if (failure)
        std::rethrow_exception(failure);
    const auto& stored = sync.stored();
    context.out() << "vaults\t" << stored.vaults << "\nrevisions\t" << stored.revisions
                  << "\nattachments\t" << stored.attachments << Qt::endl;
    co_return 0;
}

// One sync pass as the node runs it: scan, then a sync with every known device in turn. A peer
// that fails is logged and the pass goes on.
QCoro::Task<int> syncNow(CliContext& context, const QCommandLineParser&) {
    // Beside a running node it goes without: both processes may write the stores, and the
    // node keeps a reset away.
    const auto lock = tryLockFolder(context.documentsFolder());
    const LanEndpoints lan;
    // Locals are destroyed in reverse order, so the runtime and the app go before the lock, which
    // is held to the very end if it was obtained.
    const auto app = co_await openApp(context, false, lan);
    const auto runtime = requireRuntime(*app);
    std::exception_ptr failure;
    try {
        co_await runtime->syncNow();
    } catch (...) {
        failure = std::current_exception();
    }
    // Awaited outside the catch block, and before the rethrow, so that a failed pass also winds
    // the runtime down while the app still exists.
    co_await runtime->dispose();
    co_await runtime->settle();
    if (failure)
        std::rethrow_exception(failure);
    co_return 0;
}

} // namespace

QList<Command> syncCommands() {
    return {
        {{QStringLiteral("sync"), QStringLiteral("peer")},
         {QStringLiteral("HOST[:PORT]")},
         QStringLiteral("Sync once with the device serving at HOST (port 39871 unless given): "
                        "vault lists and revisions both ways, the attachments this device lacks. "
                        "Prints what was stored: vaults, revisions, attachments."),
         {firstVersionOption()},
         syncPeer},
        {{QStringLiteral("sync"), QStringLiteral("now")},
         {},
         QStringLiteral("Sync once with every device of this owner: scan the network (DNS-SD "
                        "and broadcast, 3 seconds), then sync with each known device in turn. "
                        "Failures of single devices are printed and the others still run."),
         {},
         syncNow},
    };
}

} // namespace corvane::cli
