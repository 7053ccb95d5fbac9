#pragma once

#include "network/sync/corvane_sync_request_handler.h"
#include "network/websocket/corvane_web_socket_server.h"
#include "platform/secret_store/memory_secret_store.h"
#include "services/card_codec/corvane_card_codec.h"
#include "tests/support/run_task.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <memory>

namespace corvane::test {

// One device's stores in a data folder of its own, with its server on a free loopback port.
struct SyncNode {
    QString deviceId;
    QString ownerId;
    // Devices of one owner share the root key, as with one recovery phrase.
    CorvaneIdentity identity{rootKeyOf(ownerId), ownerId};
    // What the private channel proves: every device of the owner derives the same.
    std::shared_ptr<const OwnerKey> ownerKey =
        std::make_shared<const OwnerKey>(identity.ownerKey());
    QTemporaryDir dir;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    CorvaneVaultStore vaults{secrets};
    std::shared_ptr<AppDatabase> database =
        std::make_shared<AppDatabase>(dir.filePath(AppDatabase::fileName));
    CardStore cards{database};
    AttachmentStore attachments{database};
    AttachmentStorage storage{dir.path()};
    CorvaneVaultSyncDataSource source{identity, vaults, cards, attachments, storage};
    CorvaneSyncRequestHandler handler{source, ownerId};
    CorvaneWebSocketServer server;
    // The ids that each sync.attachments request served here listed as held, in order.
    QList<QSet<QString>> attachmentRequests;
    // The action of every request served here, in order.
    QStringList actions;

    SyncNode(QString device, QString owner)
        : deviceId(std::move(device))
        , ownerId(std::move(owner))
        , server(
              deviceId, "Name of " + deviceId, ownerId,
              [this](QPointer<CorvaneConnection> connection, CorvaneRequest request) {
                  actions.append(requestActionToString(request.action));
                  if (request.action == CorvaneRequestAction::syncAttachments)
                      attachmentRequests.append(listedIds(request));
                  return handler.handle(std::move(connection), std::move(request));
              },
              QHostAddress(QHostAddress::LocalHost), 0) {
        server.setOwnerKey(ownerKey);
    }

    static QSet<QString> listedIds(const CorvaneRequest& request) {
        QSet<QString> ids;
        for (const auto& meta : request.payload.value("attachments", nlohmann::ordered_json()))
            ids.insert(QString::fromStdString(meta.value("attachmentId", std::string())));
        return ids;
    }

    static Key rootKeyOf(const QString& owner) {
        const QByteArray hash =
            QCryptographicHash::hash(owner.toUtf8(), QCryptographicHash::Sha256);
        std::array<std::uint8_t, 32> bytes{};
        std::copy(hash.begin(), hash.end(), bytes.begin());
        return Key(bytes);
    }

    void addVault(const QString& vaultId, const QString& name) {
        runTask(vaults.save(CorvaneVaultInfo{vaultId, ownerId, name}));
    }
    // A revision sealed here, so that it opens on every device of the owner.
    Card sealedRevision(const QString& vaultId, const QString& cardId, qint64 revision) const {
        const QByteArray plaintext = QByteArray("plain:") + cardId.toUtf8() + ':' +
                                     deviceId.toUtf8() + QByteArray(300, char(revision));
        return Card{cardId,
                    vaultId,
                    revision,
                    QDateTime::fromSecsSinceEpoch(1'700'000'000 + revision % 86'400, Qt::UTC),
                    deviceId,
                    "Name of " + deviceId,
                    identity.openVault(vaultId).encrypt(cardId, plaintext, revision)};
    }
    // `sealedRevision`, stored.
    Card addRevision(const QString& vaultId, const QString& cardId, qint64 revision) {
        Card card = sealedRevision(vaultId, cardId, revision);
        runTask(cards.saveRevision(card));
        return card;
    }
    // A revision 1 whose payload names `attachmentIds`, as the card service writes one.
    void addCard(const QString& vaultId, const QString& cardId, const QStringList& attachmentIds) {
        const QByteArray payload = CorvaneCardCodec::encode({cardId, "text", attachmentIds});
        Card row{cardId,
                 vaultId,
                 1,
                 QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC),
                 deviceId,
                 "Name of " + deviceId,
                 identity.openVault(vaultId).encrypt(cardId, payload, 1)};
        runTask(cards.saveRevision(std::move(row)));
    }
    // Sealed bytes of the attachments stored here that `listed` leaves out: what a
    // sync.attachments answer to such a request carries.
    qint64 unlistedBytes(const QString& vaultId, const QSet<QString>& listed) {
        qint64 bytes = 0;
        for (const auto& row : runTask(attachments.getVaultAttachments(vaultId)))
            if (!listed.contains(row.attachmentId))
                bytes += QFileInfo(storage.folder() + "/" + row.attachmentId + ".bin").size();
        return bytes;
    }
    QByteArray sealAttachment(const QString& vaultId, const QString& attachmentId,
                              const QByteArray& plaintext) const {
        const CorvaneVault vault = identity.openVault(vaultId);
        return runTask(vault.encryptAttachment(attachmentId, plaintext));
    }
    // Stores `sealed` as the attachment's file, as it is.
    void addAttachment(const QString& vaultId, const QString& attachmentId,
                       const QByteArray& sealed) {
        runTask(storage.write(attachmentId, sealed));
        Attachment row{attachmentId, vaultId, attachmentId + ".bin", "application/octet-stream",
                       std::max<qint64>(sealed.size() - 40, 0)};
        runTask(attachments.saveAttachment(row));
    }
    QStringList vaultIds() {
        QStringList ids;
        for (const auto& vault : runTask(vaults.loadAll()))
            ids << vault.vaultId;
        return ids;
    }
    QList<Card> revisions(const QString& vaultId) {
        return runTask(cards.getVaultRevisions(vaultId));
    }
    QStringList attachmentIds(const QString& vaultId) {
        QStringList ids;
        for (const auto& row : runTask(attachments.getVaultAttachments(vaultId)))
            ids << row.attachmentId;
        ids.sort();
        return ids;
    }
};

} // namespace corvane::test
