#pragma once

#include "corvane_crypto/src/card/corvane_attachment.h"
#include "corvane_crypto/src/card/corvane_card.h"
#include "corvane_crypto/src/device/corvane_device.h"
#include "corvane_crypto/src/vault/corvane_vault.h"
#include "data/storage/attachment_storage.h"
#include "data/stores/attachment_store.h"
#include "data/stores/card_store.h"
#include "services/attachment_input/corvane_attachment_input.h"
#include "services/card_service/opened_card_watch.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

namespace corvane {

// Where plaintext cards meet the stores: seals what the user wrote into new revisions and
// attachment files, and opens stored revisions for the screens. Sealing, opening and file work
// on attachments run off the calling thread.
class CorvaneCardService {
public:
    CorvaneCardService(AttachmentStore attachments, CardStore cards, AttachmentStorage storage,
                       CorvaneDevice device);

    // A new revision of `cardId` (or revision 1 of a new card): the kept attachment ids first,
    // then the new attachments in input order. Attachments stored before a failing step stay.
    QCoro::Task<CorvaneCard> saveCard(CorvaneVault vault, QString title, QString text,
                                      QList<CorvaneAttachmentInput> attachments,
                                      std::optional<QString> cardId = std::nullopt,
                                      QStringList keptAttachmentIds = {});
    // The newest revision of every card that opens, by card id; a card whose newest row does
    // not open shows its newest row that does (see `openNewestCardsOrOlder`).
    std::unique_ptr<OpenedCardWatch> watchCards(CorvaneVault vault) const;
    // The same list, once.
    QCoro::Task<QList<CorvaneCard>> getNewestCards(CorvaneVault vault);
    // Every revision of the card in this vault that opens, highest first; the first failure
    // when there are rows and none opens.
    QCoro::Task<QList<CorvaneCard>> getCardHistory(QString cardId, CorvaneVault vault);
    QCoro::Task<std::optional<CorvaneAttachment>> getAttachment(QString attachmentId);
    // StateError "Attachment metadata not found: <id>" without a row.
    QCoro::Task<QByteArray> readAttachment(QString attachmentId, CorvaneVault vault);

private:
    AttachmentStore m_attachments;
    CardStore m_cards;
    AttachmentStorage m_storage;
    CorvaneDevice m_device;
};

} // namespace corvane
