#pragma once

#include "corvane_crypto/src/channel/channel_crypto.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <optional>

namespace corvane {

// The extensions a handshake can list (see docs/protocol.md).
namespace CorvaneCapability {
// "cards.keys" and "cards.exchange": only the revisions the other side lacks travel.
inline constexpr const char* cardKeys = "cards.keys";
// "attachments.list" and "attachments.fetch": attachments in bounded pages.
inline constexpr const char* attachmentsPaged = "attachments.paged";
// Pages whose sealed bytes travel as binary messages.
inline constexpr const char* attachmentsBinary = "attachments.binary";
// The private channel: both sides prove the owner's key, then every message travels sealed.
inline constexpr const char* channel = "channel";
} // namespace CorvaneCapability

// A handshake's part of the private channel's key exchange: the sender's ephemeral key and
// nonce, and a tag over both that only a holder of the owner key makes or recognises.
struct HandshakeChannelOffer {
    ChannelPublicKey key{};
    ChannelNonce nonce{};
    PeerTag tag{};

    // The key, then the nonce: what the tag covers.
    QByteArray taggedBytes() const;

    friend bool operator==(const HandshakeChannelOffer&, const HandshakeChannelOffer&) = default;
};

// What a device says about itself when a connection opens. It carries no proof itself; on the
// private channel each side proves the owner's key right after it.
// Two wire forms (docs/protocol.md): the first version's, with the ids and the name in the
// clear, and the private one of a device that offers the channel, with none of them: its ids
// and name travel inside the channel, and the record holds them once the proof has come.
struct CorvaneHandshake {
    static constexpr int protocolVersion = 1;

    QString deviceId;
    QString deviceName;
    QString ownerId;
    // What this device speaks beyond the first version (`CorvaneCapability`). A first-version
    // peer sends none and ignores the key; an extension is used only when the peer lists it.
    QStringList capabilities;
    // Present exactly when `capabilities` lists "channel": the private form.
    std::optional<HandshakeChannelOffer> channel;

    bool isPrivate() const { return channel.has_value(); }

    // Every capability this version speaks.
    static QStringList supportedCapabilities();
    bool speaks(const char* capability) const;

    friend bool operator==(const CorvaneHandshake&, const CorvaneHandshake&) = default;

    // Clear: {"type":"handshake","protocolVersion":1,"deviceId","deviceName","ownerId"
    // [,"capabilities"]}, "capabilities" only when there are some, never "channel".
    // Private: {"type":"handshake","protocolVersion":1,"capabilities",
    // "channel":{"key","nonce","tag"}}. Keys in this order.
    nlohmann::ordered_json toJson() const;
    // FormatError with the first failed check's message. "capabilities" is optional: anything
    // but an array reads as none, and elements that are no strings are left out. A handshake
    // that lists "channel" with a readable offer (64 hexadecimal digits each) is the private
    // form, and its clear ids, if any, are not read; otherwise "channel" is dropped and the
    // ids are required.
    static CorvaneHandshake fromJson(const nlohmann::ordered_json& json);
};

} // namespace corvane
