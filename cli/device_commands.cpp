/*
 * Prints the id and name of this device, which a device manager supplies from the context's secret
 * store and the system's device information.
 */
#include "cli/cli_context.h"
#include "cli/command.h"
#include "corvane_crypto/src/device/corvane_device_manager.h"
#include "platform/device_info/system_device_info.h"

namespace corvane::cli {

namespace {

QCoro::Task<int> showDevice(CliContext& context, const QCommandLineParser&) {
    CorvaneDeviceManager manager(co_await context.secretStore(),
                                 std::make_shared<SystemDeviceInfo>());
    // Not a pure read: the first use on a device makes the id here.
    const auto device = co_await manager.create();
    context.out() << device.id << '\t' << device.name << Qt::endl;
    co_return 0;
}

} // namespace

QList<Command> deviceCommands() {
    return {
        {{QStringLiteral("device"), QStringLiteral("show")},
         {},
         QStringLiteral(
             "Print this device's id, a tab, and its name (the id is made on first use)."),
         {},
         showDevice},
    };
}

} // namespace corvane::cli
