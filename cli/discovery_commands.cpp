/*
 * Handles other devices on the LAN: finding and listing them, allowing them to sync without proof,
 * printing the pairing code and announcing a change. The handlers load the LAN identity, whose
 * owner id opens the two device stores. The known-device store is handed to the scan and later
 * supplies the list and the notification's recipients. The seen-device store holds what allow and
 * disallow change, and listDevices joins it to the known devices by device id.
 */
#include "app/settings/device_settings.h"
#include "app/settings/first_version_peers.h"
#include "cli/cli_context.h"
#include "cli/command.h"
#include "cli/lan_context.h"
#include "cli/qr_terminal.h"
#include "common/instant.h"
#include "corvane_crypto/src/channel/channel_crypto.h"
#include "network/discovery/broadcast/corvane_broadcast_discovery.h"
#include "network/discovery/known_devices/corvane_known_device_store.h"
#include "network/discovery/mdns/corvane_mdns_discovery.h"
#include "network/discovery/notifier/corvane_sync_notifier.h"
#include "network/discovery/qr/corvane_qr_payload.h"
#include "network/discovery/seen_devices/seen_device_store.h"
#include "network/discovery/service/corvane_discovery_service.h"
#include "platform/dns_sd/system_dns_sd.h"

#include <QCommandLineParser>
#include <QHash>
#include <QSet>

namespace corvane::cli {

namespace {

const QCommandLineOption renderOption(QStringLiteral("render"),
                                      QStringLiteral("Also draw the QR code in the terminal."));

QCoro::Task<int> scanDevices(CliContext& context, const QCommandLineParser&) {
    const auto lan = co_await loadLanIdentity(context);
    auto store =
        std::make_shared<CorvaneKnownDeviceStore>(lan.ownerId, co_await context.secretStore());
    // Filled with push_back because an initializer list would have to copy its elements, and a
    // unique_ptr cannot be copied.
    std::vector<std::unique_ptr<CorvaneDiscoveryProvider>> providers;
    providers.push_back(std::make_unique<CorvaneMdnsDiscovery>(createSystemDnsSd(), lan.device.id));
    providers.push_back(std::make_unique<CorvaneBroadcastDiscovery>(lan.device.id));
    CorvaneDiscoveryService discovery(lan.device.id, store, std::move(providers));
    const auto devices = co_await discovery.scan();
    // Awaited, so shutdown has finished before the service goes out of scope.
    co_await discovery.dispose();
    // Id and name can be missing; they then print as empty columns, so host and port stay third
    // and fourth.
    for (const auto& device : devices)
        context.out() << device.deviceId.value_or(QString()) << '\t'
                      << device.deviceName.value_or(QString()) << '\t' << device.host << '\t'
                      << device.port << '\n';
    co_return 0;
}

// The last column of `devices list`.
const char* trustWord(const SeenDevice* seen) {
    // The tests are ranked: verified outweighs allowed, and allowed outweighs refused, so a
    // refused device that the owner then allows reads "allowed". No record, or one with none of
    // these marks, gives "first version".
    if (!seen)
        return "first version";
    if (seen->verified)
        return "verified";
    if (seen->allowed)
        return "allowed";
    if (seen->isRefused())
        return "refused";
    return "first version";
}

QCoro::Task<int> listDevices(CliContext& context, const QCommandLineParser&) {
    const auto lan = co_await loadLanIdentity(context);
    const auto secretStore = co_await context.secretStore();
    CorvaneKnownDeviceStore store(lan.ownerId, secretStore);
    const auto devices = co_await store.loadAll();
    SeenDeviceStore seenStore(lan.ownerId, secretStore);
    const auto seen = co_await seenStore.loadAll();
    // Holds pointers into `seen`, which must stay alive and unchanged while the hash is used.
    QHash<QString, const SeenDevice*> seenById;
    for (const auto& device : seen)
        seenById.insert(device.deviceId, &device);
    // Collects the ids printed by the first loop so that the second does not list them again.
    QSet<QString> known;
    for (const auto& device : devices) {
        known.insert(device.deviceId);
        // An id without a seen record yields a null pointer from value(), which trustWord accepts.
        context.out() << device.deviceId << '\t' << device.deviceName << '\t' << device.host << '\t'
                      << device.port << '\t' << formatIsoInstant(device.firstSeen) << '\t'
                      << formatIsoInstant(device.lastSeen) << '\t'
                      << trustWord(seenById.value(device.deviceId)) << '\n';
    }
    // A refused or allowed device may never have been found on the LAN (it came to this one):
    // listed too, so that the owner finds the id to allow.
    for (const auto& device : seen) {
        const bool refused = device.isRefused();
        // A device missing from the known list appears here only when refused or allowed; one that
        // is merely verified is skipped.
        if (known.contains(device.deviceId) || (!refused && !device.allowed))
            continue;
        // `lastRefused` is dereferenced for a refused device only; an allowed one shows when it
        // was last seen.
        const Instant last = refused ? *device.lastRefused : device.lastSeen;
        // Prints seven columns like the first loop, with "-" in place of the port and of an empty
        // address.
        context.out() << device.deviceId << '\t' << device.deviceName << '\t'
                      << (device.address.isEmpty() ? QStringLiteral("-") : device.address)
                      << "\t-\t" << formatIsoInstant(device.firstSeen) << '\t'
                      << formatIsoInstant(last) << '\t' << trustWord(&device) << '\n';
    }
    co_return 0;
}

// `devices allow` and `devices disallow`: silent on success.
QCoro::Task<int> setAllowed(CliContext& context, const QCommandLineParser& parser, bool allowed) {
    QString deviceId = parser.positionalArguments().constFirst().trimmed();
    // An id of blanks is empty after trimming and ends as a usage error before any store is
    // opened.
    if (deviceId.isEmpty())
        throw UsageError("the device id must not be empty");
    const auto lan = co_await loadLanIdentity(context);
    SeenDeviceStore seenStore(lan.ownerId, co_await context.secretStore());
    // A failure, such as allowing a device that has proven the key, is thrown through to `run` and
    // gives exit code 1.
    co_await seenStore.setAllowed(std::move(deviceId), allowed);
    co_return 0;
}

// Fixes the flag, because a command's `run` takes just the context and the parser.
QCoro::Task<int> allowDevice(CliContext& context, const QCommandLineParser& parser) {
    co_return co_await setAllowed(context, parser, true);
}

QCoro::Task<int> disallowDevice(CliContext& context, const QCommandLineParser& parser) {
    co_return co_await setAllowed(context, parser, false);
}

QCoro::Task<int> showQr(CliContext& context, const QCommandLineParser& parser) {
    const auto lan = co_await loadLanIdentity(context);
    const QString payload = co_await CorvaneQrPayload::create(lan.device.id, lan.device.name);
    // The URI is the first line with or without `--render`, so a script can read it the same way.
    context.out() << payload << '\n';
    if (parser.isSet(renderOption))
        context.out() << renderQrForTerminal(payload);
    co_return 0;
}

QCoro::Task<int> notify(CliContext& context, const QCommandLineParser&) {
    const auto lan = co_await loadLanIdentity(context);
    const auto secretStore = co_await context.secretStore();
    CorvaneKnownDeviceStore store(lan.ownerId, secretStore);
    // No scan happens here: a device that has not been stored gets no message of its own and
    // depends on the multicast.
    const auto devices = co_await store.loadAll();
    // The owner id goes in the clear only where first-version devices are synced with.
    DeviceSettings settings(secretStore);
    SeenDeviceStore seenDevices(lan.ownerId, secretStore);
    const FirstVersionPeers firstVersion = co_await firstVersionPeers(settings, seenDevices);
    // The callback is an empty coroutine, since this command sends a notification and starts no
    // sync itself. The key is copied into a shared object for the notifier.
    CorvaneSyncNotifier notifier(lan.ownerId,
                                 std::make_shared<const OwnerKey>(lan.identity.ownerKey()),
                                 [](QString, int) -> QCoro::Task<void> { co_return; });
    // Awaited so that sending is done before the notifier is destroyed and the process can end.
    co_await notifier.requestSync(devices, firstVersion);
    co_return 0;
}

} // namespace

// `qr` and `notify` are single words, so the first word alone selects them; the `devices` entries
// need a second one, and `devices` by itself prints their help.
QList<Command> discoveryCommands() {
    return {
        {{QStringLiteral("devices"), QStringLiteral("scan")},
         {},
         QStringLiteral("Look for devices on the LAN for 3 seconds and remember them; prints id, "
                        "name, host and port, tab-separated."),
         {},
         scanDevices},
        {{QStringLiteral("devices"), QStringLiteral("list")},
         {},
         QStringLiteral("List the known devices: id, name, host, port, first and last seen, and "
                        "'verified', 'allowed', 'refused' or 'first version'; then the refused "
                        "or allowed devices not found on the LAN: id, name, address, '-', first "
                        "seen, last refused (or seen), state."),
         {},
         listDevices},
        {{QStringLiteral("devices"), QStringLiteral("allow")},
         {QStringLiteral("ID")},
         QStringLiteral("Let the device ID sync without proving the owner's key (a first-version "
                        "device), in the clear; fails for a device that has proven it."),
         {},
         allowDevice},
        {{QStringLiteral("devices"), QStringLiteral("disallow")},
         {QStringLiteral("ID")},
         QStringLiteral("Stop allowing the device ID to sync without proof."),
         {},
         disallowDevice},
        {{QStringLiteral("qr")},
         {},
         QStringLiteral("Print the pairing URI that the QR code holds."),
         {renderOption},
         showQr},
        {{QStringLiteral("notify")},
         {},
         QStringLiteral("Tell the other devices that something changed (multicast and each known "
                        "device)."),
         {},
         notify},
    };
}

} // namespace corvane::cli
