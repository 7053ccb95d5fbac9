/*
 * Builds a list of valid protocol messages as JSON text, to be used as starting inputs for
 * fuzzing. Small helpers supply one card revision and one attachment description, and
 * protocolMessages wraps them in handshakes, requests and responses. Each message goes through its
 * own toJson and then through text, which makes the bytes of one seed. The same vault, device,
 * card and attachment values recur throughout, so the seeds refer to each other's records.
 */
#include "tests/fuzz/message_seeds.h"

#include "corvane_crypto/src/channel/channel_crypto.h"
#include "network/protocol/corvane_handshake.h"
#include "network/protocol/corvane_request.h"
#include "network/protocol/corvane_response.h"
#include "network/protocol/json_text_writer.h"
#include "network/sync/corvane_sync_attachment.h"
#include "network/sync/corvane_sync_card_revision.h"
#include "network/sync/corvane_sync_meta_attachment.h"
#include "network/sync/corvane_sync_vault.h"
#include "network/sync/sync_extensions.h"

namespace corvane::fuzz {

namespace {

using Json = nlohmann::ordered_json;

const QString vaultId = QStringLiteral("0b8f2a4e-6c1d-4f3a-9e2b-7d5c8a1f3e60");
const QString deviceId = QStringLiteral("5f0c9e1a-2b3d-4c5e-8f6a-7b8c9d0e1f2a");

// Joins the writer's pieces without a separator, since a seed is one continuous input.
QByteArray text(const Json& json) {
    JsonTextWriter writer;
    writer.value(json);
    return writer.take().join();
}

// The length 10 is given because the sealed bytes hold a zero: four raw bytes plus the six of
// "sealed". Without it QByteArray would stop at the zero and keep three.
CorvaneSyncCardRevision cardRevision() {
    return {QStringLiteral("c7d1e2f3-a4b5-4c6d-8e7f-9a0b1c2d3e4f"),
            vaultId,
            3,
            QDateTime(QDate(2026, 12, 17), QTime(9, 30, 15, 250), Qt::UTC),
            deviceId,
            QStringLiteral("Ana's laptop"),
            QByteArray("\x01\x02\xff\x00sealed", 10)};
}

CorvaneSyncMetaAttachment attachmentMeta() {
    return {QStringLiteral("a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d"), vaultId,
            QStringLiteral("ticket ✈.pdf"), QStringLiteral("application/pdf"), 40000};
}

} // namespace

Seeds protocolMessages() {
    Seeds seeds;
    const ChannelOffer offer = ChannelOffer::generate();
    CorvaneHandshake handshake{deviceId, QStringLiteral("Ana's laptop"),
                               QStringLiteral("9a8b7c6d5e4f"),
                               CorvaneHandshake::supportedCapabilities(),
                               HandshakeChannelOffer{offer.publicKey(), offer.nonce()}};
    seeds.push_back(text(handshake.toJson()));
    // The same handshake again without capabilities or channel offer; the full form must be
    // written before these are cleared.
    handshake.capabilities.clear();
    handshake.channel.reset();
    seeds.push_back(text(handshake.toJson()));

    const CorvaneSyncVault vault{vaultId, QStringLiteral("9a8b7c6d5e4f"),
                                 QStringLiteral("Personal \"notes\"")};
    const CorvaneSyncCardRevision card = cardRevision();
    const CorvaneSyncAttachment attachment{attachmentMeta(), QByteArray(64, '\x5a')};
    // Names the very card revision above, and serves both the cardExchange request and the second
    // answer.
    const Json key = sync_extensions::cardKeyToJson({card.cardId, card.revision, card.deviceId});
    const std::string vaultText = vaultId.toStdString();
    // In nlohmann's brace lists, pairs that start with a string become an object, and other lists
    // an array: {{"vaultId", vaultText}} is an object, {key} an array of one. Json::array rules
    // out the object reading.
    const std::vector<std::pair<CorvaneRequestAction, Json>> requests{
        {CorvaneRequestAction::syncVaults, {{"vaults", Json::array({vault.toJson()})}}},
        {CorvaneRequestAction::syncCards,
         {{"vaultId", vaultText}, {"cards", Json::array({card.toJson()})}}},
        {CorvaneRequestAction::getRevision,
         {{"vaultId", vaultText}, {"cardId", card.cardId.toStdString()}, {"revision", 3}}},
        {CorvaneRequestAction::getAttachment,
         {{"vaultId", vaultText}, {"attachmentId", attachment.meta.attachmentId.toStdString()}}},
        {CorvaneRequestAction::syncAttachments,
         {{"vaultId", vaultText}, {"attachments", Json::array({attachment.toJson()})}}},
        {CorvaneRequestAction::cardKeys, {{"vaultId", vaultText}, {"digest", "00ff"}}},
        {CorvaneRequestAction::cardExchange,
         {{"vaultId", vaultText}, {"cards", Json::array({card.toJson()})}, {"want", {key}}}},
        {CorvaneRequestAction::attachmentList,
         {{"vaultId", vaultText}, {"attachments", Json::array({attachment.meta.toJson()})}}},
        {CorvaneRequestAction::attachmentFetch,
         {{"vaultId", vaultText},
          {"attachmentIds", {attachment.meta.attachmentId.toStdString()}},
          {"binary", true}}},
    };
    // Request ids count up from "1" in list order, so syncCards gets "2" and the last of the nine
    // gets "9".
    int number = 1;
    for (const auto& [action, payload] : requests)
        seeds.push_back(text(CorvaneRequest{QString::number(number++), action, payload}.toJson()));

    // Carries the id of the syncCards request above. The next seed keeps this id and success flag
    // and replaces only the payload.
    CorvaneResponse answer{
        QStringLiteral("2"), true, {{"cards", Json::array({card.toJson()})}}, {}};
    seeds.push_back(text(answer.toJson()));
    answer.payload = {{"vaultId", vaultText}, {"keys", {key}}};
    seeds.push_back(text(answer.toJson()));
    seeds.push_back(
        text(CorvaneResponse::failure(QStringLiteral("3"), QStringLiteral("Invalid cards payload"))
                 .toJson()));
    return seeds;
}

} // namespace corvane::fuzz
