#pragma once

#include "app/runtime/corvane_runtime.h"
#include "features/cards/card_values.h"
#include "services/card_service/corvane_card_service.h"
#include "tests/support/run_task.h"

#include <memory>
#include <optional>

namespace corvane::test {

// A vault of the open identity, and cards saved in it through the card service as the pages
// save them.
struct CardFixture {
    explicit CardFixture(CorvaneRuntime& runtime, const QString& name = QStringLiteral("Personal"))
        : runtime(runtime)
        , info(runTask(runtime.createVault(name)))
        , vault(std::make_shared<const CorvaneVault>(runtime.identity().openVault(info.vaultId))) {}

    // The title is the text's first line, as the pages derive it.
    CorvaneCard save(const QString& text, QList<CorvaneAttachmentInput> attachments = {},
                     std::optional<QString> cardId = std::nullopt, QStringList kept = {}) {
        return runTask(runtime.cardService().saveCard(*vault, text.section(u'\n', 0, 0).trimmed(),
                                                      text, std::move(attachments),
                                                      std::move(cardId), std::move(kept)));
    }

    QVariant vaultValue() const { return QVariant::fromValue(vault); }

    CorvaneRuntime& runtime;
    CorvaneVaultInfo info;
    SharedVault vault;
};

} // namespace corvane::test
