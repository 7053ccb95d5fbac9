/*
 * Turns plaintext cards into sealed rows and files and back, by chaining calls to the stores, the
 * attachment storage and the vault. Saving stores the attachments before the revision that lists
 * them; reading fetches rows and hands them to the functions that open cards. The coroutines take
 * their arguments by value, so these survive suspension, but they reach the stores through `this`,
 * so the service must outlive its running tasks.
 */
#include "services/card_service/corvane_card_service.h"

#include "common/background.h"
#include "common/errors.h"
#include "corvane_crypto/src/crypto/random.h"
#include "services/card_codec/corvane_card_codec.h"
#include "services/card_service/card_opening.h"

namespace corvane {

CorvaneCardService::CorvaneCardService(AttachmentStore attachments, CardStore cards,
                                       AttachmentStorage storage, CorvaneDevice device)
    : m_attachments(std::move(attachments))
    , m_cards(std::move(cards))
    , m_storage(std::move(storage))
    , m_device(std::move(device)) {}

QCoro::Task<CorvaneCard> CorvaneCardService::saveCard(CorvaneVault vault, QString title,
                                                      QString text,
                                                      QList<CorvaneAttachmentInput> attachments,
                                                      std::optional<QString> cardId,
                                                      QStringList keptAttachmentIds) {
    const QString id = cardId ? *cardId : uuidV4();
    // Needed before sealing: the revision goes into the encryption as well as the row, and a row
    // opens only under the revision it was sealed with.
    const std::int64_t revision = co_await m_cards.getNextRevision(id, vault.vaultId());
    const QDateTime createdAt = QDateTime::currentDateTimeUtc();

    QStringList attachmentIds = keptAttachmentIds;
    for (const auto& input : attachments) {
        const QString attachmentId = uuidV4();
        // The id is chosen first because it takes part in the sealing; `readAttachment` passes the
        // same id to decrypt.
        QByteArray sealed = co_await vault.encryptAttachment(attachmentId, input.bytes);
        // The file is written before its row, so a failed write leaves no metadata pointing at a
        // missing file.
        co_await m_storage.write(attachmentId, std::move(sealed));
        // The size recorded is that of the plaintext, not of the sealed bytes.
        Attachment row{attachmentId, vault.vaultId(), input.name, input.mimeType,
                       input.bytes.size()};
        co_await m_attachments.saveAttachment(std::move(row));
        attachmentIds.append(attachmentId);
    }

    const CorvaneCardPayload payload{title, text, attachmentIds};
    const QByteArray sealed = vault.encrypt(id, CorvaneCardCodec::encode(payload), revision);
    Card row{id, vault.vaultId(), revision, createdAt, m_device.id, m_device.name, sealed};
    // Saved last, so a failure while storing attachments leaves no new revision that lists them.
    co_await m_cards.saveRevision(std::move(row));
    // Built from the values at hand, without opening the stored row again.
    co_return CorvaneCard{id,        title,       text,          revision,
                          createdAt, m_device.id, m_device.name, attachmentIds};
}

std::unique_ptr<OpenedCardWatch> CorvaneCardService::watchCards(CorvaneVault vault) const {
    // Only the newest row of each card is read and opened: the same list as picking the first
    // row per card from `watchCards`, without reading the older revisions' blobs.
    return std::make_unique<OpenedCardWatch>(m_cards.watchLatestCards(vault.vaultId()), m_cards,
                                             std::move(vault));
}

QCoro::Task<QList<CorvaneCard>> CorvaneCardService::getNewestCards(CorvaneVault vault) {
    QList<Card> rows = co_await m_cards.getVaultLatestRevisions(vault.vaultId());
    auto opening = openNewestCardsOrOlder(m_cards, std::move(vault), std::move(rows));
    co_return co_await std::move(opening);
}

QCoro::Task<QList<CorvaneCard>> CorvaneCardService::getCardHistory(QString cardId,
                                                                   CorvaneVault vault) {
    const QList<Card> rows = co_await m_cards.getRevisions(std::move(cardId), vault.vaultId());
    // The work holds its own rows and vault, so nothing on the worker refers to this coroutine's
    // locals.
    auto work = [rows, vault = std::move(vault)] { return openCards(vault, rows); };
    co_return co_await runInBackground(std::move(work));
}

QCoro::Task<std::optional<CorvaneAttachment>>
CorvaneCardService::getAttachment(QString attachmentId) {
    // Reads the metadata row only; the sealed file is neither loaded nor decrypted.
    const auto row = co_await m_attachments.getAttachment(std::move(attachmentId));
    if (!row)
        co_return std::nullopt;
    co_return CorvaneAttachment{row->name, row->mimeType};
}

QCoro::Task<QByteArray> CorvaneCardService::readAttachment(QString attachmentId,
                                                           CorvaneVault vault) {
    const auto row = co_await m_attachments.getAttachment(attachmentId);
    // Checked before the storage is touched, so an unknown id is reported as missing metadata
    // rather than as a file error.
    if (!row)
        throw StateError("Attachment metadata not found: " + attachmentId.toStdString());
    QByteArray sealed = co_await m_storage.read(attachmentId);
    // Moved, so the large buffer is freed on the worker rather than on this thread.
    co_return co_await vault.decryptAttachment(attachmentId, std::move(sealed));
}

} // namespace corvane
