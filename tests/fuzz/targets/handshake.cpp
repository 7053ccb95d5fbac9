// The start of a connection as a server of this version meets it: text messages from the peer,
// split at zero bytes (which no JSON text holds), to a connection that answers handshakes and
// offers the private channel. Whatever comes, the server never says in the clear who it is or
// whose (that waits for its owner's admission), takes one handshake only, and makes a proof
// only for a peer whose tag is this owner's.
#include "corvane_crypto/src/bytes/bytes.h"
#include "corvane_crypto/src/crypto/corvane_crypto_core.h"
#include "corvane_crypto/src/recovery/bip39.h"
#include "network/protocol/corvane_connection.h"
#include "network/protocol/json_message_reader.h"
#include "tests/fuzz/fuzz_target.h"

using namespace corvane;
using namespace corvane::fuzz;

namespace {

using Json = nlohmann::ordered_json;

// A socket in memory that keeps what the server sends.
class RecordingTransport : public MessageTransport {
public:
    QByteArrayList text;
    qsizetype binaryMessages = 0;

    void sendText(QByteArrayList pieces) override { text.append(pieces.join()); }
    void sendBinary(QByteArrayList) override { ++binaryMessages; }
    QCoro::Task<> close() override {
        emit ended();
        co_return;
    }
    void abort() override { emit ended(); }
    void receive(const QByteArray& message) { emit textReceived(QString::fromUtf8(message)); }
};

const QString deviceId = QStringLiteral("device-server");
const QString deviceName = QStringLiteral("Fuzz Desktop");

// Built once: the owner key costs the phrase's key stretching.
const std::shared_ptr<const OwnerKey>& owner() {
    static const auto built = [] {
        const Key rootKey = CorvaneCryptoCore::deriveRootKey(bip39::mnemonicToSeed(
            "legal winner thank year wave sausage worth useful legal winner thank yellow"));
        return std::make_shared<const OwnerKey>(
            OwnerKey::fromSeed(CorvaneCryptoCore::deriveOwnerSeed(rootKey)));
    }();
    return built;
}

QString ownerId() {
    return bytesToHex(
        QByteArrayView(owner()->publicKey.data(), qsizetype(owner()->publicKey.size())));
}

// The first message, when it is a handshake that reads.
std::optional<CorvaneHandshake> firstHandshake(const QByteArray& message) {
    try {
        const Json json = readJsonMessage(message);
        if (json.is_object() && json.value("type", Json()) == "handshake")
            return CorvaneHandshake::fromJson(json);
    } catch (const FormatError&) {
    }
    return std::nullopt;
}

QByteArray clientHandshake(const std::shared_ptr<const OwnerKey>& key) {
    auto transport = std::make_unique<RecordingTransport>();
    RecordingTransport* wire = transport.get();
    CorvaneConnection client(std::move(transport));
    client.offerChannel(ChannelRole::client, key);
    client.sendHandshake({"device-client", "Laptop", ownerId(), {"channel"}, {}});
    return wire->text.front();
}

} // namespace

CORVANE_FUZZ_TARGET(handshake) {
    const QByteArray input(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    const QByteArrayList messages = input.split('\0');
    if (messages.size() > 4)
        return;

    auto transport = std::make_unique<RecordingTransport>();
    RecordingTransport* wire = transport.get();
    CorvaneConnection server(std::move(transport));
    server.offerChannel(ChannelRole::server, owner());
    server.answerHandshake(
        {deviceId, deviceName, ownerId(), CorvaneHandshake::supportedCapabilities(), std::nullopt});
    for (const QByteArray& message : messages)
        wire->receive(message);

    for (const QByteArray& sent : wire->text)
        check(!sent.contains(deviceId.toUtf8()) && !sent.contains(deviceName.toUtf8()) &&
                  !sent.contains(ownerId().toUtf8()),
              "the server names itself before its owner admitted the peer");
    check(!server.isProven(), "a peer proved the owner's key without a proof");

    const std::optional<CorvaneHandshake> first = firstHandshake(messages.front());
    if (wire->binaryMessages > 0)
        check(first && first->isPrivate() &&
                  isPeerTag(*owner(), PeerTagPurpose::clientHandshake,
                            first->channel->taggedBytes(), first->channel->tag),
              "a proof went to a peer without this owner's tag");
    if (server.remoteHandshake()) {
        check(first.has_value(), "a handshake was taken that did not come first");
        check(server.remoteHandshake()->channel == first->channel &&
                  server.remoteHandshake()->deviceId == first->deviceId &&
                  server.remoteHandshake()->ownerId == first->ownerId,
              "a later handshake replaced the first");
    }
}

CORVANE_FUZZ_SEEDS(handshake) {
    Key strangerSeed;
    strangerSeed.data()[0] = 1;
    const auto stranger = std::make_shared<const OwnerKey>(OwnerKey::fromSeed(strangerSeed));
    const QByteArray own = clientHandshake(owner());
    const QByteArray clear = QByteArray::fromStdString(
        CorvaneHandshake{"device-old", "Old", ownerId(), {}, std::nullopt}.toJson().dump());
    const QByteArray request = QByteArray::fromStdString(
        CorvaneRequest{"1", CorvaneRequestAction::syncVaults, {{"vaults", Json::array()}}}
            .toJson()
            .dump());
    return {own,
            clear,
            clientHandshake(stranger),
            own + '\0' + clear,
            clear + '\0' + clear,
            request + '\0' + own,
            own + '\0' + request};
}
