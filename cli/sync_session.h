#pragma once

#include "corvane_crypto/src/device/corvane_device.h"
#include "network/sync/corvane_vault_sync_data_source.h"

#include <QCoroTask>

#include <memory>

namespace corvane::cli {

class CliContext;

// What the LAN commands need: this identity's owner id, this device, and a sync data source
// over the documents folder's stores. Not movable: the data source borrows the stores.
struct SyncSession {
    SyncSession(CliContext& context, std::shared_ptr<SecretStore> secrets,
                CorvaneIdentity identity);
    SyncSession(const SyncSession&) = delete;
    SyncSession& operator=(const SyncSession&) = delete;

    QString ownerId;
    // The owner's key, which this device proves on the private channel.
    std::shared_ptr<const OwnerKey> ownerKey;
    CorvaneDevice device;
    CorvaneVaultStore vaults;
    CardStore cards;
    AttachmentStore attachments;
    AttachmentStorage storage;
    CorvaneVaultSyncDataSource source;
};

// StateError "Corvane identity not found" without an identity.
QCoro::Task<std::unique_ptr<SyncSession>> openSyncSession(CliContext& context);

} // namespace corvane::cli
