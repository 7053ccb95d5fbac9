#include "cli/cli_context.h"
#include "cli/command.h"
#include "cli/sync_session.h"
#include "cli/termination_signal.h"
#include "common/errors.h"
#include "network/sync/corvane_sync_request_handler.h"
#include "network/websocket/corvane_web_socket_server.h"

#include <QCommandLineParser>
#include <QCoroSignal>

namespace corvane::cli {

namespace {

// For tests only: the product listens on every IPv4 interface at the fixed port.
const QCommandLineOption bindOption(QStringLiteral("bind"),
                                    QStringLiteral("Listen on ADDRESS (tests only)."),
                                    QStringLiteral("ADDRESS"), QStringLiteral("0.0.0.0"));
const QCommandLineOption portOption(QStringLiteral("port"),
                                    QStringLiteral("Listen on PORT, 0 for any (tests only)."),
                                    QStringLiteral("PORT"),
                                    QString::number(CorvaneWebSocketServer::defaultPort));

// What `serve` runs while it waits. The LAN pieces are started in `startLanServices` and
// stopped in `stop`, newest first; other services of the device join them there.
struct LanServices {
    std::unique_ptr<CorvaneSyncRequestHandler> handler;
    std::unique_ptr<CorvaneWebSocketServer> server;

    QCoro::Task<> stop() {
        if (server)
            co_await server->stop();
    }
};

QCoro::Task<std::unique_ptr<LanServices>> startLanServices(SyncSession& session,
                                                           QHostAddress bindAddress, quint16 port) {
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
    co_return services;
}

QCoro::Task<int> serve(CliContext& context, const QCommandLineParser& parser) {
    const QHostAddress bindAddress(parser.value(bindOption));
    if (bindAddress.isNull() || bindAddress.protocol() != QAbstractSocket::IPv4Protocol)
        throw ArgumentError("bind", "must be an IPv4 address");
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535)
        throw ArgumentError("port", "must be 0 to 65535");

    // Catch the stop request before anything runs, so no signal is lost in between.
    const auto termination = createTerminationSignal();
    const auto session = co_await openSyncSession(context);
    auto services = co_await startLanServices(*session, bindAddress, static_cast<quint16>(port));
    context.out() << "Serving " << session->device.name << " on " << bindAddress.toString() << ':'
                  << services->server->serverPort() << Qt::endl;
    co_await qCoro(termination.get(), &TerminationSignal::received);
    co_await services->stop();
    context.out() << "Stopped" << Qt::endl;
    co_return 0;
}

} // namespace

QList<Command> serveCommands() {
    return {
        {{QStringLiteral("serve")},
         {},
         QStringLiteral("Serve this device's vaults to the owner's other devices on the local "
                        "network (TCP port 39871) until interrupted."),
         {bindOption, portOption},
         serve},
    };
}

} // namespace corvane::cli
