/*
 * Converts a handshake between its record and its JSON object, in the clear or the private form.
 * The presence of `channel` decides the form in both directions: `toJson` leaves the ids and the
 * name out beside an offer, and `fromJson` looks for a readable offer before it asks for ids. An
 * unreadable offer is no error by itself; the handshake then has to pass as a clear one.
 */
#include "network/protocol/corvane_handshake.h"

#include "common/errors.h"
#include "corvane_crypto/src/bytes/bytes.h"
#include "network/protocol/json_fields.h"

namespace corvane {

// "channel" can stand here although a clear handshake must not list it: `toJson` filters it out
// when there is no offer, so one list serves both forms.
QStringList CorvaneHandshake::supportedCapabilities() {
    return {QString::fromLatin1(CorvaneCapability::cardKeys),
            QString::fromLatin1(CorvaneCapability::attachmentsPaged),
            QString::fromLatin1(CorvaneCapability::attachmentsBinary),
            QString::fromLatin1(CorvaneCapability::channel)};
}

namespace {

std::string hexOf(std::span<const std::uint8_t> bytes) {
    return bytesToHex(QByteArrayView(bytes.data(), qsizetype(bytes.size()))).toStdString();
}

// 32 bytes as 64 hexadecimal digits, or nothing.
std::optional<std::array<std::uint8_t, 32>> read32(const nlohmann::ordered_json& object,
                                                   const char* key) {
    // The length is checked before decoding because the copy below is bounded by its source, not
    // by `out`: 64 digits give 32 bytes and fill it exactly, 66 would run one byte past it.
    const auto& value = json::member(object, key);
    if (!value.is_string() || value.get_ref<const std::string&>().size() != 64)
        return std::nullopt;
    try {
        const QByteArray bytes =
            hexToBytes(QString::fromStdString(value.get_ref<const std::string&>()));
        std::array<std::uint8_t, 32> out{};
        std::copy(bytes.begin(), bytes.end(), out.begin());
        return out;
    } catch (const FormatError&) {
        // Digits that do not decode count as an absent value, so `fromJson` can still try the
        // clear form.
        return std::nullopt;
    }
}

std::optional<HandshakeChannelOffer> readOffer(const nlohmann::ordered_json& object) {
    const auto key = read32(object, "key");
    const auto nonce = read32(object, "nonce");
    const auto tag = read32(object, "tag");
    if (!key || !nonce || !tag)
        return std::nullopt;
    return HandshakeChannelOffer{*key, *nonce, *tag};
}

} // namespace

QByteArray HandshakeChannelOffer::taggedBytes() const {
    QByteArray bytes(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()));
    bytes.append(reinterpret_cast<const char*>(nonce.data()), qsizetype(nonce.size()));
    return bytes;
}

bool CorvaneHandshake::speaks(const char* capability) const {
    return capabilities.contains(QLatin1String(capability));
}

nlohmann::ordered_json CorvaneHandshake::toJson() const {
    nlohmann::ordered_json json = {{"type", "handshake"}, {"protocolVersion", protocolVersion}};
    // Nothing that names the device or its owner goes out beside an offer.
    const bool offers = channel.has_value();
    if (!offers) {
        json["deviceId"] = deviceId.toStdString();
        json["deviceName"] = deviceName.toStdString();
        json["ownerId"] = ownerId.toStdString();
    }
    // The list is made to agree with the form. Without an offer, "cards.keys" and "channel" go out
    // as "cards.keys" alone; with one, a list of just "cards.keys" gains "channel", since
    // `fromJson` looks for an offer only when the capability is listed.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QString& capability : capabilities)
        if (offers || capability != QLatin1String(CorvaneCapability::channel))
            list.push_back(capability.toStdString());
    if (offers && !speaks(CorvaneCapability::channel))
        list.push_back(CorvaneCapability::channel);
    if (!list.empty())
        json["capabilities"] = std::move(list);
    if (offers)
        json["channel"] = {{"key", hexOf(channel->key)},
                           {"nonce", hexOf(channel->nonce)},
                           {"tag", hexOf(channel->tag)}};
    return json;
}

CorvaneHandshake CorvaneHandshake::fromJson(const nlohmann::ordered_json& json) {
    if (!json::hasString(json, "type", "handshake"))
        throw FormatError("Invalid handshake type");
    const auto& version = json::member(json, "protocolVersion");
    // Compared as a number: 1 and 1.0 pass, 1.5 and the string "1" do not.
    if (!version.is_number() || version.get<double>() != protocolVersion)
        throw FormatError("Unsupported protocol version: " + version.dump());
    CorvaneHandshake handshake;
    // Optional and only a hint: a peer that lists something odd still speaks the first version.
    const auto& capabilities = json::member(json, "capabilities");
    if (capabilities.is_array())
        for (const auto& capability : capabilities)
            if (capability.is_string())
                handshake.capabilities.append(
                    QString::fromStdString(capability.get_ref<const std::string&>()));
    if (handshake.speaks(CorvaneCapability::channel)) {
        handshake.channel = readOffer(json::member(json, "channel"));
        if (handshake.channel)
            return handshake;
        // Removes every occurrence, as a peer may list the name twice; `speaks` then agrees with
        // the empty `channel`.
        handshake.capabilities.removeAll(QLatin1String(CorvaneCapability::channel));
    }
    handshake.deviceId = json::nonEmptyString(json, "deviceId", "Invalid deviceId");
    handshake.deviceName = json::nonEmptyString(json, "deviceName", "Invalid deviceName");
    handshake.ownerId = json::nonEmptyString(json, "ownerId", "Invalid ownerId");
    return handshake;
}

} // namespace corvane
