#pragma once

#include "corvane_crypto/src/card/corvane_card.h"
#include "corvane_crypto/src/vault/corvane_vault.h"

#include <QMetaType>
#include <QVariant>

#include <memory>

namespace corvane {

// The open vault the card screens share. QML passes it from page to page as an opaque value;
// sharing it keeps one copy of the key.
using SharedVault = std::shared_ptr<const CorvaneVault>;

inline SharedVault vaultFromVariant(const QVariant& value) {
    return value.value<SharedVault>();
}

inline std::optional<CorvaneCard> cardFromVariant(const QVariant& value) {
    if (!value.canConvert<CorvaneCard>())
        return std::nullopt;
    return value.value<CorvaneCard>();
}

} // namespace corvane

Q_DECLARE_METATYPE(corvane::SharedVault)
Q_DECLARE_METATYPE(corvane::CorvaneCard)
