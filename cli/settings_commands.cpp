/*
 * Shows and changes the verified-only setting of this device. Both commands open DeviceSettings on
 * the context's secret store and print through the same helper, so reading and setting give the
 * same line of name, tab and value.
 */
#include "app/settings/device_settings.h"
#include "cli/cli_context.h"
#include "cli/command.h"

#include <QCommandLineParser>

namespace corvane::cli {

namespace {

// The settings belong to this device, not to an identity: none is needed.
void printVerifiedOnly(CliContext& context, bool on) {
    context.out() << "verified-only\t" << (on ? "on" : "off") << '\n';
}

QCoro::Task<int> showSettings(CliContext& context, const QCommandLineParser&) {
    DeviceSettings settings(co_await context.secretStore());
    const bool verifiedOnly = co_await settings.verifiedOnly();
    // Prints the value the settings object reports, while the setter below prints the value it was
    // given.
    printVerifiedOnly(context, verifiedOnly);
    co_return 0;
}

QCoro::Task<int> setVerifiedOnly(CliContext& context, const QCommandLineParser& parser) {
    const QString value = parser.positionalArguments().constFirst();
    // The match is exact, so "ON" or "true" is a usage error, raised before the secret store is
    // opened and with the setting left as it was.
    if (value != QStringLiteral("on") && value != QStringLiteral("off"))
        throw UsageError(
            QStringLiteral("verified-only takes 'on' or 'off', not '%1'").arg(value).toStdString());
    const bool on = value == QStringLiteral("on");
    DeviceSettings settings(co_await context.secretStore());
    co_await settings.setVerifiedOnly(on);
    // Reached only after the write has completed; if it throws, no line claims the new value.
    printVerifiedOnly(context, on);
    co_return 0;
}

} // namespace

QList<Command> settingsCommands() {
    return {
        {{QStringLiteral("settings"), QStringLiteral("show")},
         {},
         QStringLiteral("Print this device's settings: name, a tab, value."),
         {},
         showSettings},
        {{QStringLiteral("settings"), QStringLiteral("verified-only")},
         {QStringLiteral("on|off")},
         QStringLiteral("Sync only with devices that proved they hold the owner's key, and "
                        "first-version devices allowed by 'devices allow' (on, the default); or "
                        "also with any first-version device until one of the owner's devices "
                        "has proven the key here (off)."),
         {},
         setVerifiedOnly},
    };
}

} // namespace corvane::cli
