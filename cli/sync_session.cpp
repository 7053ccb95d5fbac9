/*
 * Builds what a direct sync with a peer needs: the stores, a sync source over them, and the owner
 * and device details of the stored identity.
 */
#include "cli/sync_session.h"

#include "cli/cli_context.h"
#include "cli/lan_context.h"

namespace corvane::cli {

// Members are initialized in the order the class declares them, so source must be declared after
// the stores passed to it.
SyncSession::SyncSession(CliContext& context, std::shared_ptr<SecretStore> secrets,
                         CorvaneIdentity identity)
    : vaults(std::move(secrets))
    , cards(context.database())
    , attachments(context.database())
    , storage(context.documentsFolder())
    , source(std::move(identity), vaults, cards, attachments, storage) {}

QCoro::Task<std::unique_ptr<SyncSession>> openSyncSession(CliContext& context) {
    LanIdentity lan = co_await loadLanIdentity(context);
    auto secrets = co_await context.secretStore();
    // The identity is copied, not moved, because the owner key is still read from it below.
    auto session = std::make_unique<SyncSession>(context, std::move(secrets), lan.identity);
    session->ownerId = std::move(lan.ownerId);
    session->ownerKey = std::make_shared<const OwnerKey>(lan.identity.ownerKey());
    session->device = std::move(lan.device);
    co_return session;
}

} // namespace corvane::cli
