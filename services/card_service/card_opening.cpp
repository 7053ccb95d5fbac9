#include "services/card_service/card_opening.h"

#include "services/card_codec/corvane_card_codec.h"

namespace corvane {

CorvaneCard openCard(const CorvaneVault& vault, const Card& row) {
    const QByteArray plaintext = vault.decrypt(row.cardId, row.encryptedData, row.revision);
    CorvaneCardPayload payload = CorvaneCardCodec::decode(plaintext);
    return CorvaneCard{row.cardId,
                       std::move(payload.title),
                       std::move(payload.text),
                       row.revision,
                       row.createdAt,
                       row.deviceId,
                       row.deviceName,
                       std::move(payload.attachmentIds)};
}

QList<CorvaneCard> openNewestCards(const CorvaneVault& vault, const QList<Card>& rows) {
    QList<CorvaneCard> cards;
    const QString* previousCardId = nullptr;
    for (const Card& row : rows) {
        if (previousCardId && *previousCardId == row.cardId)
            continue;
        previousCardId = &row.cardId;
        cards.append(openCard(vault, row));
    }
    return cards;
}

} // namespace corvane
