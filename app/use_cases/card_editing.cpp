/*
 * Checks a card draft, saves it through the card service and then asks the runtime to sync.
 * `CardEditing::save` is the path for callers without a runtime of their own: it locks its weak
 * pointer, runs `saveCard`, and starts the sync only after the save has succeeded.
 */
#include "app/use_cases/card_editing.h"

#include "app/runtime/corvane_runtime.h"
#include "common/async.h"
#include "common/errors.h"
#include "services/card_service/card_title.h"
#include "services/card_service/corvane_card_service.h"

namespace corvane {

std::optional<QString> draftRefusal(const CardDraft& draft) {
    const bool blank = draft.text.trimmed().isEmpty();
    if (!draft.cardId)
        return blank ? std::optional(QStringLiteral("Please enter some content.")) : std::nullopt;
    if (blank && draft.added.isEmpty() && draft.keptAttachmentIds.isEmpty())
        return QStringLiteral("Please enter some content or add an attachment.");
    return std::nullopt;
}

void requireSaveable(const CardDraft& draft) {
    if (const auto refusal = draftRefusal(draft))
        throw ArgumentError("text", refusal->toStdString());
}

QCoro::Task<CorvaneCard> saveCard(CorvaneCardService& cards, CorvaneVault vault, CardDraft draft) {
    requireSaveable(draft);
    // Only a new card is trimmed; a revision keeps the spaces and line breaks around its text. The
    // title is taken from this result before the call below moves the text away.
    QString text = draft.cardId ? std::move(draft.text) : draft.text.trimmed();
    QString title = titleOrUntitled(text);
    auto saving =
        cards.saveCard(std::move(vault), std::move(title), std::move(text), std::move(draft.added),
                       std::move(draft.cardId), std::move(draft.keptAttachmentIds));
    co_return co_await std::move(saving);
}

CardEditing::CardEditing(std::weak_ptr<CorvaneRuntime> runtime)
    : m_runtime(std::move(runtime)) {}

QCoro::Task<CorvaneCard> CardEditing::save(CorvaneVault vault, CardDraft draft) const {
    const auto runtime = m_runtime.lock();
    if (!runtime || runtime->isDisposed())
        throw StateError("CorvaneRuntime has not been initialized.");
    auto saving = saveCard(runtime->cardService(), std::move(vault), std::move(draft));
    CorvaneCard saved = co_await std::move(saving);
    // Detached, so the caller gets the saved card without waiting for peers.
    startDetached(runtime->requestSync(), QStringLiteral("Tell peers of a saved revision"));
    co_return saved;
}

} // namespace corvane
