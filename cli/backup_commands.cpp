/*
 * Creates and restores backup files for the stored identity. Both commands open a BackupSession,
 * which loads the identity and builds a backup service over its stores, then make one service call
 * and print the counts it returns. Creating also records the time of the backup; restoring exits
 * with 1 when records were unreadable.
 */
#include "app/backup/backup_service.h"
#include "app/settings/device_settings.h"
#include "cli/cli_context.h"
#include "cli/command.h"
#include "cli/sync_session.h"
#include "corvane_crypto/src/identity/corvane_crypto.h"

#include <QCommandLineParser>

namespace corvane::cli {

namespace {

// Exactly 1 takes the singular: 0 gives "0 vaults", 1 gives "1 vault".
QString counted(qint64 count, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

QString countsText(const BackupCounts& counts) {
    return counted(counts.vaults, "vault", "vaults") + ", " +
           counted(counts.revisions, "revision", "revisions") + ", " +
           counted(counts.attachments, "attachment", "attachments");
}

// The stored identity's backup service over the documents folder's stores.
struct BackupSession {
    // Members are initialized in the order of their declaration: secrets, stores, service.
    // `secretStore` is empty after the first of them, so the later ones must read `secrets`.
    BackupSession(CliContext& context, std::shared_ptr<SecretStore> secretStore,
                  const CorvaneIdentity& identity)
        : secrets(std::move(secretStore))
        , stores(context, secrets, identity)
        , service(identity, stores.vaults, stores.cards, stores.attachments, stores.storage,
                  stores.source) {}

    std::shared_ptr<SecretStore> secrets;
    // Has to stay between the other two: it is built from `secrets`, and the service is built from
    // its members and destroyed before it.
    SyncSession stores;
    BackupService service;
};

// The crypto object is initialized before it loads the identity. The session lives on the heap, so
// its address stays the same when the pointer moves to the caller.
QCoro::Task<std::unique_ptr<BackupSession>> openBackupSession(CliContext& context) {
    auto secrets = co_await context.secretStore();
    CorvaneCrypto crypto(secrets);
    co_await crypto.initialize();
    const CorvaneIdentity identity = co_await crypto.load();
    co_return std::make_unique<BackupSession>(context, std::move(secrets), identity);
}

QCoro::Task<int> createBackup(CliContext& context, const QCommandLineParser& parser) {
    // Cannot run on an empty list: `run` has already compared the argument count with the
    // command's declaration.
    const QString path = parser.positionalArguments().constFirst();
    const auto session = co_await openBackupSession(context);
    auto control = std::make_shared<TransferControl>();
    const BackupCounts counts = co_await session->service.create(path, control);
    // The desktop's reminder counts from here.
    DeviceSettings settings(session->secrets);
    const Instant now = nowUtc();
    // Reached only when create() did not throw, so a failed backup leaves the recorded time as it
    // was.
    co_await settings.setLastBackup(now);
    context.out() << "Backup written to " << path << ": " << countsText(counts) << ", "
                  << counts.bytes << " bytes." << Qt::endl;
    co_return 0;
}

QCoro::Task<int> restoreBackup(CliContext& context, const QCommandLineParser& parser) {
    const QString path = parser.positionalArguments().constFirst();
    const auto session = co_await openBackupSession(context);
    auto control = std::make_shared<TransferControl>();
    const RestoreResult result = co_await session->service.restore(path, control);
    context.out() << "Read " << countsText(result.read) << ", " << result.read.bytes
                  << " bytes; new on this device: " << countsText(result.added) << "." << Qt::endl;
    // The counts are already printed, so a partial restore still reports what it added. With 3
    // unreadable records in an incomplete file the message ends "3 records of the backup could not
    // be read; the file ends early."
    if (result.unreadable == 0)
        co_return 0;
    context.err() << "corvane-cli: " << counted(result.unreadable, "record", "records")
                  << " of the backup could not be read"
                  << (result.complete ? "." : "; the file ends early.") << Qt::endl;
    co_return 1;
}

} // namespace

QList<Command> backupCommands() {
    return {
        {{QStringLiteral("backup"), QStringLiteral("create")},
         {QStringLiteral("FILE")},
         QStringLiteral("Write every vault, revision and attachment of this identity to FILE, "
                        "encrypted."),
         {},
         createBackup},
        {{QStringLiteral("backup"), QStringLiteral("restore")},
         {QStringLiteral("FILE")},
         QStringLiteral("Add what FILE holds and this device lacks; nothing is replaced. Exits "
                        "with 1 when records could not be read."),
         {},
         restoreBackup},
    };
}

} // namespace corvane::cli
