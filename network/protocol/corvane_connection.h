#pragma once

#include "network/protocol/completion.h"
#include "network/protocol/corvane_handshake.h"
#include "network/protocol/corvane_request.h"
#include "network/protocol/corvane_response.h"
#include "network/protocol/json_text_writer.h"
#include "network/protocol/message_transport.h"
#include "network/protocol/private_channel.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace corvane {

// One open message socket on either side: turns text frames into protocol messages, matches
// responses to this side's requests, hands the peer's requests on and keeps its handshake.
// When the socket goes away every waiting request and an unsettled handshake fail.
// It does not send its own handshake: its owner does, at once (`sendHandshake`) or, on a server,
// in the form the peer's handshake calls for (`answerHandshake`). When both handshakes offer the
// private channel and carry this owner's tags, each side proves the owner's key and names itself
// inside the channel, and every later message travels sealed; a message that does not open ends
// the connection. One handshake per connection: a second ends it. Until the peer has proven the
// owner's key, or its owner has taken it without (`admitUnproven`), a message from it may be
// small only.
class CorvaneConnection : public QObject {
    Q_OBJECT

public:
    // Largest message from a peer that has not proven the owner's key nor been admitted: a
    // handshake or a proof is a few hundred bytes.
    static constexpr qint64 unprovenMessageLimit = 64 * 1024;
    // Sealed messages go in parts of at most this many bytes...
    static constexpr qsizetype sealedPartSize = qsizetype(1) << 20;
    // ...so this is the largest a proven peer sends (a part, its kind and its tag).
    static constexpr qint64 sealedMessageLimit = sealedPartSize + 64;

    explicit CorvaneConnection(std::unique_ptr<MessageTransport> transport,
                               QObject* parent = nullptr);
    ~CorvaneConnection() override;

    // "The remote device belongs to a different Corvane identity."
    static QString otherOwnerFailure();

    // The peer's one handshake, as read; that of a private one carries the peer's ids and name
    // (and this owner's id) only once its proof has come. Never replaced.
    const std::optional<CorvaneHandshake>& remoteHandshake() const { return m_remoteHandshake; }
    // This side's handshake, once `sendHandshake` has sent it.
    const std::optional<CorvaneHandshake>& localHandshake() const { return m_localHandshake; }
    // True when both handshakes list the capability: an extension is used only then.
    bool bothSpeak(const char* capability) const;
    // The peer's handshake once it is read and, on the private channel, its proof checked.
    Completion<CorvaneHandshake> handshakeCompleted() const { return m_handshake; }
    // Offers the private channel in this side's handshake, proving `owner`'s key; before
    // `sendHandshake`. Without it the handshake lists no "channel".
    void offerChannel(ChannelRole role, std::shared_ptr<const OwnerKey> owner);
    // The peer has proven the owner's key: everything it sent since came sealed.
    bool isProven() const { return m_channel && m_channel->isProven(); }
    // `handshakeCompleted` holds the peer's handshake (not a failure).
    bool isSettled() const { return m_settled; }
    bool isClosed() const { return m_closed; }
    // The peer's address as text; empty when not known.
    QString peerAddress() const { return m_transport->peerAddress(); }

    // Sends a request; the completion receives the matching response. No time-out here: it
    // waits until the response comes or the connection closes. StateError "Connection is
    // closed" at once when closed.
    Completion<CorvaneResponse> request(CorvaneRequestAction action,
                                        nlohmann::ordered_json payload);
    // The same with the payload written as text by `writePayload` straight into the message,
    // for payloads too large for a tree.
    Completion<CorvaneResponse>
    requestWritten(CorvaneRequestAction action,
                   const std::function<void(JsonTextWriter&)>& writePayload);
    // One text message; StateError "Connection is closed" when closed.
    void sendJson(const nlohmann::ordered_json& object);
    // Sends this side's handshake and keeps it; with the channel offered, it is the private
    // form when it lists "channel" (otherwise the channel is given up and it goes in the clear).
    void sendHandshake(CorvaneHandshake handshake);
    // A server's handshake, sent once the peer's has come, in its form: a private one that
    // carries this owner's tag gets the private form and the proof; one that does not gets the
    // private form, which tells it nothing, and settles unproven as another owner's. A clear one
    // settles unproven and gets nothing until `sendAnswer`, so that a peer that is refused
    // learns nothing about this device.
    void answerHandshake(CorvaneHandshake handshake);
    // Sends the clear form of the `answerHandshake` handshake, when it has not gone out yet.
    void sendAnswer();
    // Takes messages of any size from a peer that has not proven the owner's key: its owner
    // decided to sync with it (a first-version device).
    void admitUnproven();
    // `jsonText` as JsonTextWriter gives it: UTF-8 pieces.
    void sendText(QByteArrayList jsonText);
    void sendResponse(const CorvaneResponse& response);
    // One binary message of the pieces in order; it waits, like text, for a message in parts
    // to end. StateError "Connection is closed" when closed.
    void sendBinary(QByteArrayList pieces);
    // One text message sent in parts as they are made (JsonTextWriter pieces), `last` ending
    // it, so that a transport that sends frames early never holds the whole text. Messages
    // sent meanwhile follow it. StateError "Connection is closed" when closed.
    void sendTextPart(QByteArrayList jsonText, bool last);
    // Gives up an unfinished `sendTextPart` message: forgotten when none of it has gone out
    // (true); otherwise the socket is dropped with `reason` (false).
    bool abandonText(const QString& reason);
    // Completes once at most `bound` bytes wait to be taken by the peer, or the connection
    // has closed.
    QCoro::Task<> outputAtMost(qint64 bound);
    // Closes the socket, then the connection.
    QCoro::Task<> close();
    // Drops the socket at once and closes the connection: waiters fail with StateError
    // `reason`.
    void abort(const QString& reason);

    // While this side waits for the peer (its handshake or a response), the peer must send or
    // take bytes at least once per `limit`: otherwise waiters fail with TimeoutError "The peer
    // sent nothing for <limit>" and the socket is dropped. Off until set.
    void setSilenceLimit(std::chrono::milliseconds limit);
    // "The peer sent nothing for 30 seconds"
    static QString silenceFailure(std::chrono::milliseconds limit);

signals:
    // The general channel: objects whose "type" is none of handshake, request, response.
    void messageReceived(const nlohmann::ordered_json& object);
    // Error events of the general channel: frames that do not read.
    void messageFailed(const QString& error);
    void requestReceived(const CorvaneRequest& request);
    void binaryReceived(const QByteArray& bytes);
    // The handshake is settled: `handshakeCompleted` has its value.
    void settled();
    // The connection has closed; no event follows.
    void closed();

private:
    QString _createRequestId();
    void _ensureOpen() const;
    void _receiveText(const QString& text);
    void _receiveBinary(const QByteArray& bytes);
    // A text message: UTF-16 from the socket, or UTF-8 as a sealed one opens.
    template <typename Text> void _handleTextMessage(const Text& text);
    void _handleHandshake(const nlohmann::ordered_json& object, const QString& text);
    // Sends `handshake` as this side's, private or in the clear.
    void _sendLocal(CorvaneHandshake handshake, bool privately);
    // The server's answer to the peer's handshake.
    void _answer();
    // Both handshakes are known: starts the channel when both offer it, else settles.
    void _settleHandshakes();
    void _completeHandshake();
    // The proof's payload: this side's ids and name, and reading the peer's.
    QByteArray _identity() const;
    bool _readIdentity(const QByteArray& identity);
    // Ends the connection over the channel, with a console line.
    void _endChannel(const QString& reason);
    bool _sealed() const { return m_channel && m_channel->isStarted(); }
    // The channel is offered but not yet known to be used: what is sent waits.
    bool _channelPending() const {
        return m_channel && !m_channel->isStarted() && !m_handshake.isDone();
    }
    void _transmit(bool binary, QByteArrayList pieces);
    // A text message, or (not `ends`) the next part of one, as sealed parts.
    void _sendSealedText(QByteArrayList pieces, bool ends);
    // The pieces as sealed messages of at most `sealedPartSize` bytes each, the last of kind
    // `last` when `ends`, the others of kind `part`.
    void _sendSealedParts(const QByteArrayList& pieces, bool ends, PrivateChannel::Kind last,
                          PrivateChannel::Kind part);
    // Adds a received part to `whole`; false when that would pass the largest message.
    bool _gather(QByteArray& whole, const QByteArray& part);
    // Opens and hands on the sealed messages received so far, in order.
    void _openSealed();
    // False when the message ended the connection.
    bool _dispatchSealed(PrivateChannel::Kind kind, QByteArray message);
    // The socket has ended: closes once the sealed messages before the end are read.
    void _end(std::exception_ptr error);
    void _handleResponse(nlohmann::ordered_json object);
    void _close(std::exception_ptr error);
    void _abort(std::exception_ptr error);
    // Something waits for the peer: its handshake or a response.
    bool _awaitsPeer() const;
    // Runs the silence timer while anything waits for the peer, from now.
    void _watchSilence();
    Completion<CorvaneResponse> _send(const QString& requestId, QByteArrayList text);
    // Sends the messages that waited for a message in parts to end.
    void _sendDeferred();

    std::unique_ptr<MessageTransport> m_transport;
    std::optional<CorvaneHandshake> m_remoteHandshake;
    std::optional<CorvaneHandshake> m_localHandshake;
    // Both handshakes exactly as they went over the wire: the channel's transcript.
    QByteArray m_remoteHandshakeText;
    QByteArray m_localHandshakeText;
    std::unique_ptr<PrivateChannel> m_channel;
    // The server's handshake, sent when the peer's comes.
    std::optional<CorvaneHandshake> m_answer;
    bool m_handshakeSeen = false;
    // Sealed parts of a text or a binary message received so far.
    QByteArray m_sealedText;
    QByteArray m_sealedBinary;
    // Sealed messages received and not yet opened.
    std::deque<QByteArray> m_sealedInbox;
    bool m_openingSealed = false;
    bool m_openQueued = false;
    std::map<QString, Completion<CorvaneResponse>> m_pending;
    Completion<CorvaneHandshake> m_handshake;
    bool m_closed = false;
    bool m_settled = false;
    qint64 m_requestCounter = 0;
    QTimer* m_silence = nullptr; // a child, once a limit is set
    bool m_sendingParts = false;
    struct Deferred {
        bool binary = false;
        QByteArrayList pieces;
    };
    QList<Deferred> m_deferred;
};

} // namespace corvane
