#include "cli/cli_context.h"
#include "cli/command.h"
#include "cli/lan_context.h"
#include "cli/stop_signal.h"
#include "common/console.h"
#include "network/discovery/broadcast/corvane_broadcast_responder.h"
#include "network/discovery/mdns/corvane_mdns_advertiser.h"
#include "network/discovery/notifier/corvane_sync_notifier.h"
#include "platform/dns_sd/system_dns_sd.h"

#include <exception>

namespace corvane::cli {

namespace {

constexpr int webSocketPort = 39871;

QString describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

// What `serve` runs on the LAN. Each service is started by startLanServices and stopped by
// stopLanServices in the reverse order; a new one (the WebSocket server) goes in both.
struct LanServices {
    std::unique_ptr<CorvaneSyncNotifier> notifier;
    std::unique_ptr<CorvaneMdnsAdvertiser> advertiser;
    std::unique_ptr<CorvaneBroadcastResponder> responder;
};

QCoro::Task<LanServices> startLanServices(const LanIdentity& lan) {
    LanServices services;
    // Until this tool syncs, a notification is only reported.
    services.notifier = std::make_unique<CorvaneSyncNotifier>(
        lan.ownerId, [](QString host, int port) -> QCoro::Task<void> {
            consoleLine(QStringLiteral("Sync requested by %1:%2").arg(host).arg(port));
            co_return;
        });
    // As in the app, a notifier that cannot listen (port taken, no multicast route) is no
    // reason not to serve.
    std::exception_ptr notifierFailure;
    try {
        co_await services.notifier->start();
    } catch (...) {
        notifierFailure = std::current_exception();
    }
    if (notifierFailure)
        consoleLine(QStringLiteral("Corvane change notifications unavailable: ") +
                    describe(notifierFailure));

    // Without a DNS-SD service (no avahi-daemon) peers still find this device by broadcast.
    services.advertiser = std::make_unique<CorvaneMdnsAdvertiser>(
        createSystemDnsSd(), lan.device.id, lan.device.name, webSocketPort);
    std::exception_ptr advertiserFailure;
    try {
        co_await services.advertiser->start();
    } catch (...) {
        advertiserFailure = std::current_exception();
    }
    if (advertiserFailure)
        consoleLine(QStringLiteral("Corvane DNS-SD advertising unavailable: ") +
                    describe(advertiserFailure));

    services.responder =
        std::make_unique<CorvaneBroadcastResponder>(lan.device.id, lan.device.name, webSocketPort);
    co_await services.responder->start();
    co_return services;
}

QCoro::Task<void> stopLanServices(LanServices& services) {
    if (services.responder)
        co_await services.responder->stop();
    if (services.advertiser)
        co_await services.advertiser->stop();
    if (services.notifier)
        co_await services.notifier->stop();
}

QCoro::Task<int> serve(CliContext& context, const QCommandLineParser&) {
    const auto lan = co_await loadLanIdentity(context);
    // Watching starts first, so that a stop asked during start-up is not missed.
    watchStopSignals();
    auto services = co_await startLanServices(lan);
    consoleLine(
        QStringLiteral("Serving as %1 (%2); stop with Ctrl+C").arg(lan.device.id, lan.device.name));
    co_await waitForStopSignal();
    co_await stopLanServices(services);
    consoleLine(QStringLiteral("Stopped"));
    co_return 0;
}

} // namespace

QList<Command> serveCommands() {
    return {
        {{QStringLiteral("serve")},
         {},
         QStringLiteral("Answer discovery, advertise over DNS-SD and listen for change "
                        "notifications until stopped (Ctrl+C, SIGTERM)."),
         {},
         serve},
    };
}

} // namespace corvane::cli
