#include "cli/cli_context.h"
#include "cli/command.h"
#include "cli/stop_signal.h"
#include "cli/sync_session.h"
#include "common/console.h"
#include "common/errors.h"
#include "network/discovery/broadcast/corvane_broadcast_responder.h"
#include "network/discovery/mdns/corvane_mdns_advertiser.h"
#include "network/discovery/notifier/corvane_sync_notifier.h"
#include "network/sync/corvane_sync_request_handler.h"
#include "network/websocket/corvane_web_socket_server.h"
#include "platform/dns_sd/system_dns_sd.h"

#include <QCommandLineParser>

#include <exception>

namespace corvane::cli {

namespace {

// For tests only: a server on one address (loopback) that announces nothing on the LAN.
const QCommandLineOption bindOption(QStringLiteral("bind"),
                                    QStringLiteral("Listen on ADDRESS only and announce nothing "
                                                   "on the network (tests only)."),
                                    QStringLiteral("ADDRESS"));
const QCommandLineOption portOption(QStringLiteral("port"),
                                    QStringLiteral("Listen on PORT, 0 for any (tests only)."),
                                    QStringLiteral("PORT"),
                                    QString::number(CorvaneWebSocketServer::defaultPort));

QString describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

// Starts a LAN service whose failure is reported and does not stop serving.
template <typename Service>
QCoro::Task<void> startOptional(Service& service, const QString& unavailable) {
    std::exception_ptr failure;
    try {
        co_await service.start();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        consoleLine(unavailable + describe(failure));
}

// What `serve` runs. startLanServices starts them, stop() stops them in the reverse order.
struct LanServices {
    std::unique_ptr<CorvaneSyncRequestHandler> handler;
    std::unique_ptr<CorvaneWebSocketServer> server;
    std::unique_ptr<CorvaneSyncNotifier> notifier;
    std::unique_ptr<CorvaneMdnsAdvertiser> advertiser;
    std::unique_ptr<CorvaneBroadcastResponder> responder;

    QCoro::Task<void> stop() {
        if (responder)
            co_await responder->stop();
        if (advertiser)
            co_await advertiser->stop();
        if (notifier)
            co_await notifier->stop();
        if (server)
            co_await server->stop();
    }
};

// The WebSocket server with the request handler; then, unless `announce` is false, the
// discovery pieces beside it, which tell peers the server's port.
QCoro::Task<std::unique_ptr<LanServices>>
startLanServices(SyncSession& session, QHostAddress bindAddress, quint16 port, bool announce) {
    auto services = std::make_unique<LanServices>();
    services->handler =
        std::make_unique<CorvaneSyncRequestHandler>(session.source, session.ownerId);
    CorvaneSyncRequestHandler* handler = services->handler.get();
    services->server = std::make_unique<CorvaneWebSocketServer>(
        session.device.id, session.device.name, session.ownerId,
        [handler](QPointer<CorvaneConnection> connection, CorvaneRequest request) {
            return handler->handle(std::move(connection), std::move(request));
        },
        std::move(bindAddress), port);
    co_await services->server->start();
    if (!announce)
        co_return services;

    const int servedPort = services->server->serverPort();
    // Until this tool syncs on its own, a notification is only reported.
    services->notifier = std::make_unique<CorvaneSyncNotifier>(
        session.ownerId, [](QString host, int from) -> QCoro::Task<void> {
            consoleLine(QStringLiteral("Sync requested by %1:%2").arg(host).arg(from));
            co_return;
        });
    // As in the app, a notifier that cannot listen is no reason not to serve, and without a
    // DNS-SD service (no avahi-daemon) peers still find this device by broadcast.
    co_await startOptional(*services->notifier,
                           QStringLiteral("Corvane change notifications unavailable: "));
    services->advertiser = std::make_unique<CorvaneMdnsAdvertiser>(
        createSystemDnsSd(), session.device.id, session.device.name, servedPort);
    co_await startOptional(*services->advertiser,
                           QStringLiteral("Corvane DNS-SD advertising unavailable: "));
    services->responder = std::make_unique<CorvaneBroadcastResponder>(
        session.device.id, session.device.name, servedPort);
    co_await services->responder->start();
    co_return services;
}

QCoro::Task<int> serve(CliContext& context, const QCommandLineParser& parser) {
    const bool announce = !parser.isSet(bindOption);
    const QHostAddress bindAddress(announce ? QStringLiteral("0.0.0.0") : parser.value(bindOption));
    if (bindAddress.isNull() || bindAddress.protocol() != QAbstractSocket::IPv4Protocol)
        throw ArgumentError("bind", "must be an IPv4 address");
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535)
        throw ArgumentError("port", "must be 0 to 65535");

    const auto session = co_await openSyncSession(context);
    // Watching starts first, so that a stop asked during start-up is not missed.
    watchStopSignals();
    auto services =
        co_await startLanServices(*session, bindAddress, static_cast<quint16>(port), announce);
    context.out() << "Serving as " << session->device.id << " (" << session->device.name << ") on "
                  << bindAddress.toString() << ':' << services->server->serverPort() << Qt::endl;
    co_await waitForStopSignal();
    co_await services->stop();
    context.out() << "Stopped" << Qt::endl;
    co_return 0;
}

} // namespace

QList<Command> serveCommands() {
    return {
        {{QStringLiteral("serve")},
         {},
         QStringLiteral("Serve this device's vaults to the owner's other devices (TCP port "
                        "39871), answer discovery, advertise over DNS-SD and listen for change "
                        "notifications until stopped (Ctrl+C, SIGTERM)."),
         {bindOption, portOption},
         serve},
    };
}

} // namespace corvane::cli
