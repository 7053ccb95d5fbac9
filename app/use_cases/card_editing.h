#pragma once

#include "corvane_crypto/src/card/corvane_card.h"
#include "corvane_crypto/src/vault/corvane_vault.h"
#include "services/attachment_input/corvane_attachment_input.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace corvane {

class CorvaneCardService;
class CorvaneRuntime;

// What a save writes: a new card when `cardId` is none, else a new revision of that card that
// keeps `keptAttachmentIds` of its attachments beside the `added` files.
struct CardDraft {
    QString text;
    QList<CorvaneAttachmentInput> added;
    std::optional<QString> cardId;
    QStringList keptAttachmentIds;
};

// Why the draft cannot be saved, or none. A new card needs text (attachments alone do not make
// one); a new revision needs text or an attachment.
std::optional<QString> draftRefusal(const CardDraft& draft);
// ArgumentError "text" with the refusal, if there is one.
void requireSaveable(const CardDraft& draft);

// Saves the draft as a revision titled by its text, or "Untitled" (a new card's text is trimmed
// first); `requireSaveable` first.
QCoro::Task<CorvaneCard> saveCard(CorvaneCardService& cards, CorvaneVault vault, CardDraft draft);

// Saving a card on the open identity, then telling the peers, so that they fetch the revision now
// rather than at their next pass. Screens hold this instead of the runtime.
class CardEditing {
public:
    explicit CardEditing(std::weak_ptr<CorvaneRuntime> runtime = {});

    // StateError when the identity is no longer open.
    QCoro::Task<CorvaneCard> save(CorvaneVault vault, CardDraft draft) const;

private:
    std::weak_ptr<CorvaneRuntime> m_runtime;
};

} // namespace corvane
