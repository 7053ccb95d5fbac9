#include "cli/app_session.h"
#include "cli/cli_context.h"
#include "cli/command.h"
#include "cli/node_lock.h"
#include "cli/stop_signal.h"
#include "common/errors.h"
#include "network/websocket/corvane_web_socket_server.h"

#include <QCommandLineParser>

namespace corvane::cli {

namespace {

// For tests only: a server on one address (loopback) that announces nothing on the LAN.
const QCommandLineOption bindOption(QStringLiteral("bind"),
                                    QStringLiteral("Serve on ADDRESS only, with no discovery, "
                                                   "notifications or scheduled syncs (tests "
                                                   "only)."),
                                    QStringLiteral("ADDRESS"));
const QCommandLineOption portOption(QStringLiteral("port"),
                                    QStringLiteral("Listen on PORT, 0 for any (tests only)."),
                                    QStringLiteral("PORT"),
                                    QString::number(CorvaneWebSocketServer::defaultPort));

// Runs this device as a headless node until SIGINT or SIGTERM: the runtime in the foreground
// state (LAN server, advertiser, responder, scheduler, notifier), or with --bind the server
// alone. Peers' failures and the services that cannot start are logged and serving goes on.
QCoro::Task<int> serve(CliContext& context, const QCommandLineParser& parser) {
    const bool headlessNode = !parser.isSet(bindOption);
    const QHostAddress bindAddress(headlessNode ? QStringLiteral("0.0.0.0")
                                                : parser.value(bindOption));
    if (bindAddress.isNull() || bindAddress.protocol() != QAbstractSocket::IPv4Protocol)
        throw ArgumentError("bind", "must be an IPv4 address");
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535)
        throw ArgumentError("port", "must be 0 to 65535");

    const auto lock = lockFolder(context.documentsFolder());
    // Watching starts first, so that a stop asked during start-up is not missed.
    watchStopSignals();
    LanEndpoints lan;
    lan.serverAddress = bindAddress;
    lan.serverPort = static_cast<quint16>(port);
    lan.announce = headlessNode;
    lan.capabilities = capabilitiesFor(parser);
    const auto app = co_await openApp(context, headlessNode, lan);
    const auto runtime = requireRuntime(*app);
    QTextStream& out = context.out();
    const auto device = runtime->device();
    auto announce = [&out, device, bindAddress](quint16 servedPort) {
        out << "Serving as " << device.id << " (" << device.name << ") on "
            << bindAddress.toString() << ':' << servedPort << Qt::endl;
    };
    if (headlessNode) {
        // The bootstrap has started the LAN services; the server may be up already.
        QObject::connect(runtime.get(), &CorvaneRuntime::lanServerStarted, runtime.get(), announce);
        if (const auto servedPort = runtime->lanServerPort())
            announce(*servedPort);
    } else {
        co_await runtime->startLanServer();
        announce(runtime->lanServerPort().value_or(0));
    }

    co_await waitForStopSignal();
    co_await runtime->dispose();
    co_await runtime->settle();
    out << "Stopped" << Qt::endl;
    co_return 0;
}

} // namespace

QList<Command> serveCommands() {
    return {
        {{QStringLiteral("serve")},
         {},
         QStringLiteral("Run this device as a node until stopped (Ctrl+C, SIGTERM): serve its "
                        "vaults to the owner's other devices (TCP port 39871), answer discovery, "
                        "advertise over DNS-SD, sync with every known device every 300 seconds "
                        "and whenever one of them reports a change."),
         {bindOption, portOption, firstVersionOption()},
         serve},
    };
}

} // namespace corvane::cli
