/*
 * Runs one peer connection over a message transport: a handshake each way, a sealed channel if
 * both sides offer one, then requests matched to responses by id. Unsealed text is handled as it
 * arrives, while sealed messages queue until _openSealed drains them, and both kinds of text meet
 * in _handleTextMessage. Outgoing messages wait in m_deferred while the channel is undecided or
 * another message is leaving in parts. The channel has to be offered before this side's handshake
 * goes out. Every ending short of destruction passes through _close, which fails whatever still
 * waits.
 */
#include "network/protocol/corvane_connection.h"

#include "common/console.h"
#include "common/errors.h"
#include "network/protocol/json_fields.h"
#include "network/protocol/json_message_reader.h"

#include <QPointer>

#include <chrono>
#include <limits>
#include <type_traits>
#include <utility>

namespace corvane {

namespace {

// As for an unsealed text message (the socket library's own limit).
constexpr qsizetype maxSealedText = 2147483646;

} // namespace

CorvaneConnection::CorvaneConnection(std::unique_ptr<MessageTransport> transport, QObject* parent)
    : QObject(parent)
    , m_transport(std::move(transport)) {
    connect(m_transport.get(), &MessageTransport::textReceived, this,
            &CorvaneConnection::_receiveText);
    // Restarts the silence timer, so a wait is measured from the last activity and not from when
    // the request was sent.
    connect(m_transport.get(), &MessageTransport::activity, this, [this] {
        if (!m_closed)
            _watchSilence();
    });
    connect(m_transport.get(), &MessageTransport::binaryReceived, this,
            &CorvaneConnection::_receiveBinary);
    // A plain end carries no error; _close then supplies "Connection closed" for the waiters.
    connect(m_transport.get(), &MessageTransport::ended, this, [this] { _end(nullptr); });
    connect(m_transport.get(), &MessageTransport::failed, this, [this](const QString& error) {
        _end(std::make_exception_ptr(StateError(error.toStdString())));
    });
    // A stranger must not make this side hold a large message.
    m_transport->setIncomingMessageLimit(unprovenMessageLimit);
}

QString CorvaneConnection::otherOwnerFailure() {
    return QStringLiteral("The remote device belongs to a different Corvane identity.");
}

CorvaneConnection::~CorvaneConnection() {
    // Nothing may wait forever on a connection that no longer exists.
    m_closed = true;
    // Completions resume their waiters from the event loop, so none of them runs inside this
    // destructor, and the state they share outlives the connection.
    const auto error = std::make_exception_ptr(StateError("Connection closed"));
    for (auto& [id, pending] : m_pending)
        pending.fail(error);
    // Changes nothing if the handshake was already settled, since the first outcome wins.
    m_handshake.fail(error);
}

// Joins the clock in microseconds and a counter: at 5000000 the third id is "5000000-3". The
// counter keeps two requests made in the same microsecond apart.
QString CorvaneConnection::_createRequestId() {
    ++m_requestCounter;
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return QString::number(now) + u'-' + QString::number(m_requestCounter);
}

void CorvaneConnection::_ensureOpen() const {
    if (m_closed)
        throw StateError("Connection is closed");
}

// Throws if the connection is already closed; a send that fails after that comes back as a failed
// completion instead.
Completion<CorvaneResponse> CorvaneConnection::request(CorvaneRequestAction action,
                                                       nlohmann::ordered_json payload) {
    _ensureOpen();
    CorvaneRequest request{_createRequestId(), action, std::move(payload)};
    return _send(request.requestId, {QByteArray::fromStdString(request.toJson().dump())});
}

Completion<CorvaneResponse>
CorvaneConnection::requestWritten(CorvaneRequestAction action,
                                  const std::function<void(JsonTextWriter&)>& writePayload) {
    _ensureOpen();
    const QString requestId = _createRequestId();
    JsonTextWriter writer;
    CorvaneRequest::writeHead(writer, requestId, action);
    writePayload(writer);
    // The head leaves the request object open for the payload, so its closing brace is added here.
    writer.raw("}");
    return _send(requestId, writer.take());
}

// The request is registered before it is sent, so a close during the send finds the entry and
// fails it.
Completion<CorvaneResponse> CorvaneConnection::_send(const QString& requestId,
                                                     QByteArrayList text) {
    Completion<CorvaneResponse> completion;
    m_pending.emplace(requestId, completion);
    _watchSilence();
    try {
        sendText(std::move(text));
    } catch (const std::exception& error) {
        // Removed so the silence watch no longer counts this request. If a close has already
        // failed the completion, failing it again below changes nothing.
        m_pending.erase(requestId);
        _watchSilence();
        consoleLine(QString::fromUtf8(error.what()));
        completion.fail(std::current_exception());
    }
    return completion;
}

void CorvaneConnection::sendJson(const nlohmann::ordered_json& object) {
    _ensureOpen();
    sendText({QByteArray::fromStdString(object.dump())});
}

// Has to come before this side's handshake is sent: without a channel object _sendLocal strips the
// channel capability, and the connection stays unsealed.
void CorvaneConnection::offerChannel(ChannelRole role, std::shared_ptr<const OwnerKey> owner) {
    m_channel = std::make_unique<PrivateChannel>(role, std::move(owner));
}

// The peer's handshake may have come first and be waiting for this one, because a channel was
// offered; it is settled here. If it was settled on arrival, _settleHandshakes returns at once.
void CorvaneConnection::sendHandshake(CorvaneHandshake handshake) {
    _ensureOpen();
    const bool privately = m_channel && handshake.speaks(CorvaneCapability::channel);
    _sendLocal(std::move(handshake), privately);
    if (m_remoteHandshake)
        _settleHandshakes();
}

// Holds the reply until the peer's handshake is here, because _answer chooses what to send by
// whether the peer is private.
void CorvaneConnection::answerHandshake(CorvaneHandshake handshake) {
    _ensureOpen();
    m_answer = std::move(handshake);
    if (m_remoteHandshake)
        _answer();
}

// Sends the held answer without a channel, for a peer that _answer reported but did not reply to.
// Does nothing if this side's handshake has already gone out.
void CorvaneConnection::sendAnswer() {
    _ensureOpen();
    if (m_answer && !m_localHandshake)
        _sendLocal(*m_answer, false);
}

// Lifts the limit set in the constructor for a peer that sends no proof; for a sealed peer the
// proof itself changes the limit.
void CorvaneConnection::admitUnproven() {
    m_transport->setIncomingMessageLimit(std::numeric_limits<qint64>::max());
}

// The channel offer and the channel capability go out together or not at all, whatever the caller
// put in the handshake. When they are left out the channel object goes too, so later checks see an
// unsealed connection.
void CorvaneConnection::_sendLocal(CorvaneHandshake handshake, bool privately) {
    handshake.channel.reset();
    if (privately && m_channel && m_channel->hasOffer())
        handshake.channel = m_channel->handshakeOffer();
    else
        handshake.capabilities.removeAll(QLatin1String(CorvaneCapability::channel));
    if (!handshake.channel)
        m_channel.reset();
    QByteArray text = QByteArray::fromStdString(handshake.toJson().dump());
    // First on the wire, ahead of anything held for the channel.
    m_transport->sendText({text});
    // Kept as the exact bytes sent, because the channel is started from both handshake texts.
    // Stored only after the send, so a throw leaves this side's handshake counted as not sent.
    m_localHandshakeText = std::move(text);
    m_localHandshake = std::move(handshake);
}

// Replies to a private peer at once with this side's offer and settles. An unsealed peer is
// reported without a reply, and the answer stays held for sendAnswer.
void CorvaneConnection::_answer() {
    if (m_localHandshake || m_handshake.isDone())
        return;
    if (!m_remoteHandshake->isPrivate()) {
        // Nothing about this device goes out before its owner has taken the peer.
        m_channel.reset();
        _completeHandshake();
        return;
    }
    _sendLocal(*m_answer, true);
    _settleHandshakes();
}

// False until both handshakes are known. The local one is checked as it was sent, so a capability
// stripped by _sendLocal does not count.
bool CorvaneConnection::bothSpeak(const char* capability) const {
    return m_localHandshake && m_localHandshake->speaks(capability) && m_remoteHandshake &&
           m_remoteHandshake->speaks(capability);
}

void CorvaneConnection::sendText(QByteArrayList jsonText) {
    _ensureOpen();
    // Waiting here keeps a message from landing between the parts of another, or from leaving
    // before the channel is decided. The caller sees no error for a queued message; a later
    // failure is only logged by _sendDeferred.
    if (m_sendingParts || _channelPending()) {
        m_deferred.append({false, std::move(jsonText)});
        return;
    }
    _transmit(false, std::move(jsonText));
}

void CorvaneConnection::sendBinary(QByteArrayList pieces) {
    _ensureOpen();
    // Shares the queue with sendText, so held text and binary messages leave in the order they
    // were given.
    if (m_sendingParts || _channelPending()) {
        m_deferred.append({true, std::move(pieces)});
        return;
    }
    _transmit(true, std::move(pieces));
}

// Once sealed, text and binary both travel as binary transport messages, and the kind sealed with
// each part tells the receiver which it is.
void CorvaneConnection::_transmit(bool binary, QByteArrayList pieces) {
    if (!_sealed()) {
        if (binary)
            m_transport->sendBinary(std::move(pieces));
        else
            m_transport->sendText(std::move(pieces));
    } else if (binary) {
        _sendSealedParts(pieces, true, PrivateChannel::Kind::binary,
                         PrivateChannel::Kind::binaryPart);
    } else {
        _sendSealedText(std::move(pieces), true);
    }
}

void CorvaneConnection::_sendSealedText(QByteArrayList pieces, bool ends) {
    // Piece by piece: a large text is never copied whole, and its pieces are freed as they go.
    if (pieces.isEmpty() && ends)
        pieces.append(QByteArray());
    // Only the last piece may carry the final kind. Two small pieces A and B go out as a textPart
    // and a text when ends is set, and as two textParts when it is not.
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const bool last = ends && i + 1 == pieces.size();
        _sendSealedParts({std::exchange(pieces[i], QByteArray())}, last, PrivateChannel::Kind::text,
                         PrivateChannel::Kind::textPart);
    }
}

void CorvaneConnection::_sendSealedParts(const QByteArrayList& pieces, bool ends,
                                         PrivateChannel::Kind last, PrivateChannel::Kind part) {
    // Bounded parts keep what a peer must take in one message small; the pieces are read in
    // place, not copied into parts first.
    QByteArrayList gathered;
    qsizetype size = 0;
    const auto flush = [&](bool final) {
        m_transport->sendBinary({m_channel->seal(gathered, final ? last : part)});
        gathered.clear();
        size = 0;
    };
    for (const QByteArray& piece : pieces) {
        for (qsizetype at = 0; at < piece.size();) {
            // A full part is flushed only when more bytes follow, so the last one can still be
            // marked final. With a part size of 4, a piece of 8 bytes gives a plain part of 4 and
            // a final part of 4, with no empty part after them.
            if (size == sealedPartSize)
                flush(false);
            const qsizetype take = std::min(piece.size() - at, sealedPartSize - size);
            // Points into the piece without owning its bytes, so the pieces must stay unchanged
            // until flush has sealed them.
            gathered.append(QByteArray::fromRawData(piece.constData() + at, take));
            size += take;
            at += take;
        }
    }
    // A message that ends gets a final part even when it is empty. Otherwise leftover bytes go out
    // as a plain part, so nothing is carried over to the next call.
    if (ends || size > 0)
        flush(ends);
}

void CorvaneConnection::sendTextPart(QByteArrayList jsonText, bool last) {
    _ensureOpen();
    // From the first part until the last, sendText and sendBinary queue what they are given.
    m_sendingParts = !last;
    try {
        // Sealed, the parts still leave as they are made.
        if (_sealed())
            _sendSealedText(std::move(jsonText), last);
        else
            m_transport->sendTextPart(std::move(jsonText), last);
    } catch (...) {
        // The socket is gone: nothing more of this message, nor of those waiting, can go out.
        m_sendingParts = false;
        m_deferred.clear();
        m_transport->dropTextParts();
        throw;
    }
    if (last)
        _sendDeferred();
}

// Gives up a message begun with sendTextPart. True means the connection can go on, because no
// message was under way or the transport could still drop its parts. Sealed parts cannot be taken
// back, so then the connection is aborted and the result is false.
bool CorvaneConnection::abandonText(const QString& reason) {
    if (!m_sendingParts)
        return true;
    m_sendingParts = false;
    if (!_sealed() && m_transport->dropTextParts()) {
        _sendDeferred();
        return true;
    }
    m_deferred.clear();
    abort(reason);
    return false;
}

void CorvaneConnection::_sendDeferred() {
    // Taken out whole, so m_deferred is empty while these messages go straight to _transmit.
    auto deferred = std::exchange(m_deferred, {});
    for (auto& message : deferred) {
        // Checked before each message: if sending one closes the connection, the rest are dropped.
        if (m_closed)
            return;
        try {
            _transmit(message.binary, std::move(message.pieces));
        } catch (const std::exception& error) {
            // The socket is going away; its end closes the connection and fails the waiters.
            consoleLine(QString::fromUtf8(error.what()));
            return;
        }
    }
}

// Finishes when at most bound bytes wait to be sent, but also when the connection closes or is
// destroyed, so finishing does not prove that the output was taken.
QCoro::Task<> CorvaneConnection::outputAtMost(qint64 bound) {
    const QPointer<CorvaneConnection> self(this);
    while (self && !self->m_closed && self->m_transport->pendingOutput() > bound) {
        // Woken by bytes the peer takes, by the close, or after a second to look again.
        Completion<bool> moved;
        // The lambda's copy shares its result with moved, so whichever signal comes first ends the
        // wait and the other changes nothing.
        const auto taken = connect(m_transport.get(), &MessageTransport::activity, this,
                                   [moved]() mutable { moved.complete(true); });
        const auto ended = connect(this, &CorvaneConnection::closed, this,
                                   [moved]() mutable { moved.complete(true); });
        try {
            auto waiting = moved.result(std::chrono::seconds(1));
            co_await waiting;
        } catch (const TimeoutError&) {
        }
        // Destroying the connection also removed its signal connections, so there is nothing left
        // to disconnect.
        if (!self)
            co_return;
        // Each round connects anew; without this the old handlers would pile up while the peer is
        // slow.
        disconnect(taken);
        disconnect(ended);
    }
}

void CorvaneConnection::sendResponse(const CorvaneResponse& response) {
    sendJson(response.toJson());
}

void CorvaneConnection::_receiveText(const QString& text) {
    if (m_closed)
        return;
    // A sealed peer sends only binary transport messages, so text here breaks the protocol.
    if (_sealed()) {
        _endChannel(QStringLiteral("An unsealed message came on the private channel"));
        return;
    }
    // A handler of the signals emitted for this message may delete the connection, so it is
    // checked before the timer is touched.
    const QPointer<CorvaneConnection> self(this);
    _handleTextMessage(text);
    if (self)
        _watchSilence(); // after the message: it may have settled the last wait
}

void CorvaneConnection::_receiveBinary(const QByteArray& bytes) {
    if (m_closed)
        return;
    if (!_sealed()) {
        emit binaryReceived(bytes);
        return;
    }
    // Opened once the socket library has let go of its copy, so it opens in place instead of
    // being copied first.
    m_sealedInbox.push_back(bytes);
    // One queued call drains the whole inbox, and a running _openSealed picks up new messages in
    // its loop, so neither case needs another call.
    if (!m_openQueued && !m_openingSealed) {
        m_openQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_openQueued = false;
                _openSealed();
            },
            Qt::QueuedConnection);
    }
}

void CorvaneConnection::_openSealed() {
    if (m_openingSealed) // already opening, further up this stack
        return;
    m_openingSealed = true;
    const QPointer<CorvaneConnection> self(this);
    // Tested on every turn, since handling one message can close or delete the connection.
    while (self && !m_closed && !m_sealedInbox.empty()) {
        QByteArray message = std::move(m_sealedInbox.front());
        m_sealedInbox.pop_front();
        PrivateChannel::Kind kind{};
        try {
            // Replaces the sealed bytes in message with their content; kind then says how to treat
            // it.
            kind = m_channel->open(message);
        } catch (const AuthenticationError& error) {
            // Cleared before the channel is ended, so that nothing after _endChannel has to touch
            // a member.
            m_openingSealed = false;
            _endChannel(QString::fromUtf8(error.what()));
            return;
        }
        // False means the connection has been ended and the flag already cleared, so this leaves
        // without touching a member.
        if (!_dispatchSealed(kind, std::move(message)))
            return;
        if (self)
            _watchSilence();
    }
    if (self)
        m_openingSealed = false;
}

// Appends a part, or ends the connection and returns false. The limit is compared by subtraction
// so that no sum can overflow: for a part of 46 bytes, whole may already hold up to 2147483600,
// which makes exactly the maximum.
bool CorvaneConnection::_gather(QByteArray& whole, const QByteArray& part) {
    // A sealed message is bounded like an unsealed one.
    if (whole.size() > maxSealedText - part.size()) {
        m_openingSealed = false;
        _endChannel(QStringLiteral("A sealed message is too large"));
        return false;
    }
    whole += part;
    return true;
}

// Returns false when a bad identity or an oversized message made it end the connection. True does
// not promise that the connection still exists, as a handler may have deleted it.
bool CorvaneConnection::_dispatchSealed(PrivateChannel::Kind kind, QByteArray message) {
    switch (kind) {
    case PrivateChannel::Kind::proof:
        if (!_readIdentity(message)) {
            m_openingSealed = false;
            _endChannel(QStringLiteral("The peer's identity does not read"));
            return false;
        }
        // The proof has been opened and read, so the limit for unproven peers gives way to the one
        // for sealed messages.
        m_transport->setIncomingMessageLimit(sealedMessageLimit);
        _completeHandshake();
        break;
    case PrivateChannel::Kind::textPart:
        return _gather(m_sealedText, message);
    case PrivateChannel::Kind::text:
        if (!m_sealedText.isEmpty()) {
            if (!_gather(m_sealedText, message))
                return false;
            // Emptied before the message is handled, so the next one starts from nothing. A
            // message that came in a single part skips the buffer and is not copied.
            message = std::exchange(m_sealedText, QByteArray());
        }
        _handleTextMessage(message);
        break;
    case PrivateChannel::Kind::binaryPart:
        return _gather(m_sealedBinary, message);
    case PrivateChannel::Kind::binary:
        if (!m_sealedBinary.isEmpty()) {
            if (!_gather(m_sealedBinary, message))
                return false;
            message = std::exchange(m_sealedBinary, QByteArray());
        }
        emit binaryReceived(message);
        break;
    }
    return true;
}

// Goes into the proof that the channel makes on starting; the peer reads it back with
// _readIdentity.
QByteArray CorvaneConnection::_identity() const {
    const nlohmann::ordered_json identity = {
        {"deviceId", m_localHandshake->deviceId.toStdString()},
        {"deviceName", m_localHandshake->deviceName.toStdString()}};
    return QByteArray::fromStdString(identity.dump());
}

bool CorvaneConnection::_readIdentity(const QByteArray& identity) {
    try {
        const auto json = readJsonMessage(identity);
        const QString deviceId = json::nonEmptyString(json, "deviceId", "Invalid deviceId");
        const QString deviceName = json::nonEmptyString(json, "deviceName", "Invalid deviceName");
        // Stored only after both fields have been read, so a missing or empty one leaves the
        // remote handshake as it was.
        m_remoteHandshake->deviceId = deviceId;
        m_remoteHandshake->deviceName = deviceName;
        // The proof was checked against this side's own owner key.
        m_remoteHandshake->ownerId = m_localHandshake->ownerId;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void CorvaneConnection::_end(std::exception_ptr error) {
    // Sealed messages that came before the end are read first.
    const QPointer<CorvaneConnection> self(this);
    _openSealed();
    if (self)
        _close(std::move(error));
}

void CorvaneConnection::_endChannel(const QString& reason) {
    // Before the proof a private peer has named nothing: its address stands in.
    QString peer = m_remoteHandshake ? m_remoteHandshake->deviceId : QString();
    if (peer.isEmpty())
        peer = m_transport->peerAddress();
    if (peer.isEmpty())
        peer = QStringLiteral("?");
    consoleLine(QStringLiteral("Corvane private channel with %1 ended: %2").arg(peer, reason));
    // Waiters get an AuthenticationError here, where a plain abort gives them a StateError.
    _abort(std::make_exception_ptr(AuthenticationError(reason.toStdString())));
}

// Takes a QString for unsealed text and a QByteArray for sealed text. JSON that is not an object
// is ignored, and a message that throws is reported through messageFailed while the connection
// stays open.
template <typename Text> void CorvaneConnection::_handleTextMessage(const Text& text) {
    try {
        nlohmann::ordered_json object = readJsonMessage(text);
        if (!object.is_object())
            return;
        const auto& type = json::member(object, "type");
        // A type that is not a string becomes empty, so the object is passed on through
        // messageReceived.
        const std::string kind = type.is_string() ? type.get<std::string>() : std::string();
        if (kind == "handshake") {
            // Sealed text is UTF-8: the handshakes came before the channel.
            if constexpr (std::is_same_v<Text, QString>)
                _handleHandshake(object, text);
            else
                abort(QStringLiteral("The peer sent a second handshake"));
        } else if (kind == "request" && !m_settled) {
            // Nothing may ride ahead of the proof and be served under it afterwards.
            abort(QStringLiteral("The peer sent a request before the handshake"));
        } else if (kind == "response") {
            _handleResponse(std::move(object));
        } else if (kind == "request") {
            const CorvaneRequest request = CorvaneRequest::fromJson(std::move(object));
            emit requestReceived(request);
        } else {
            emit messageReceived(object);
        }
    } catch (const std::exception& error) {
        emit messageFailed(QString::fromUtf8(error.what()));
    }
}

void CorvaneConnection::_handleHandshake(const nlohmann::ordered_json& object,
                                         const QString& text) {
    // Whatever was checked must be what stays: a second handshake ends the connection.
    if (std::exchange(m_handshakeSeen, true)) {
        abort(QStringLiteral("The peer sent a second handshake"));
        return;
    }
    try {
        m_remoteHandshake = CorvaneHandshake::fromJson(object);
    } catch (const FormatError& error) {
        // There is no second try, so nothing to wait for.
        m_handshake.fail(std::current_exception());
        abort(QString::fromUtf8(error.what()));
        return;
    }
    // The text as received, not written out again from the parsed object, since starting the
    // channel takes the handshake texts themselves.
    m_remoteHandshakeText = text.toUtf8();
    // With the channel offered, settling needs this side's handshake too.
    if (m_answer)
        _answer();
    else if (m_localHandshake || !m_channel)
        _settleHandshakes();
}

// If both sides are private and the peer's offer is recognized, this starts the channel and sends
// the proof, but leaves m_handshake open until the peer's own proof arrives. If either side is not
// private, the handshake completes here and the connection stays unsealed.
void CorvaneConnection::_settleHandshakes() {
    if (m_handshake.isDone() || _sealed())
        return;
    if (m_channel && m_localHandshake->isPrivate() && m_remoteHandshake->isPrivate()) {
        // Another owner's device: it proves nothing to this one, and learns nothing more.
        if (!m_channel->recognizes(*m_remoteHandshake->channel)) {
            m_channel.reset();
            if (m_answer)
                _completeHandshake(); // settles unproven, with no owner: refused as another's
            else
                m_handshake.fail(
                    std::make_exception_ptr(StateError(otherOwnerFailure().toStdString())));
            return;
        }
        try {
            QByteArray proof = m_channel->start(m_localHandshakeText, m_remoteHandshakeText,
                                                m_remoteHandshake->channel->key, _identity());
            // Has to leave before the held messages: a peer that reads a request before the proof
            // ends the connection.
            m_transport->sendBinary({std::move(proof)});
        } catch (const std::exception& error) {
            _endChannel(QString::fromUtf8(error.what()));
            return;
        }
        // Held messages go sealed now; the peer's proof settles the handshake.
        _sendDeferred();
        return;
    }
    m_channel.reset();
    _completeHandshake();
}

void CorvaneConnection::_completeHandshake() {
    // Set before anyone is told, because until then an incoming request ends the connection.
    m_settled = true;
    m_handshake.complete(*m_remoteHandshake);
    emit settled();
    _sendDeferred();
}

void CorvaneConnection::_handleResponse(nlohmann::ordered_json object) {
    CorvaneResponse response = CorvaneResponse::fromJson(std::move(object));
    const auto found = m_pending.find(response.requestId);
    // A repeated response, or one with an unknown id, has no entry and is ignored.
    if (found == m_pending.end())
        return;
    // The copy shares its state with the entry, so the entry can go first and the silence watch
    // counts only the requests still open.
    auto completion = found->second;
    m_pending.erase(found);
    _watchSilence();
    completion.complete(std::move(response));
}

QCoro::Task<> CorvaneConnection::close() {
    if (m_closed)
        co_return;
    const QPointer<CorvaneConnection> self(this);
    std::exception_ptr failure;
    try {
        co_await m_transport->close();
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs even when the transport failed to close, so the waiters are released before the error
    // reaches the caller. If the transport's end has already closed the connection, this returns
    // at once.
    if (self)
        _close(nullptr);
    if (failure)
        std::rethrow_exception(failure);
}

void CorvaneConnection::abort(const QString& reason) {
    _abort(std::make_exception_ptr(StateError(reason.toStdString())));
}

void CorvaneConnection::_abort(std::exception_ptr error) {
    if (m_closed)
        return;
    // Comes before the transport is aborted, so the waiters get this error and not the one an
    // ended or failed signal would bring.
    _close(std::move(error));
    m_transport->abort();
}

// Can be called again to change the limit: the timer is made once, and the wait starts over with
// the new interval.
void CorvaneConnection::setSilenceLimit(std::chrono::milliseconds limit) {
    if (!m_silence) {
        m_silence = new QTimer(this);
        m_silence->setSingleShot(true);
        connect(m_silence, &QTimer::timeout, this, [this] {
            if (!_awaitsPeer())
                return;
            // Read from the timer, so the message names the limit in force now and not the one set
            // first.
            const auto limit = std::chrono::milliseconds(m_silence->interval());
            _abort(std::make_exception_ptr(TimeoutError(silenceFailure(limit).toStdString())));
        });
    }
    m_silence->setInterval(limit);
    _watchSilence();
}

// 1000 ms reads "1 second" and 30000 ms "30 seconds", while 1500 ms is no whole number of seconds
// and reads "1500 ms".
QString CorvaneConnection::silenceFailure(std::chrono::milliseconds limit) {
    using std::chrono::seconds;
    const QString span = limit == seconds(1) ? QStringLiteral("1 second")
                         : limit % seconds(1) == std::chrono::milliseconds(0)
                             ? QStringLiteral("%1 seconds").arg(limit / seconds(1))
                             : QStringLiteral("%1 ms").arg(limit.count());
    return QStringLiteral("The peer sent nothing for ") + span;
}

// A quiet peer is only a fault while something is owed: with the handshake settled and no request
// open, it may stay silent for any time.
bool CorvaneConnection::_awaitsPeer() const {
    return !m_closed && (!m_pending.empty() || !m_handshake.isDone());
}

// Called when something arrives or the set of open requests changes. Starting a running timer
// begins the full interval again; until a limit is set there is no timer and no watch.
void CorvaneConnection::_watchSilence() {
    if (!m_silence)
        return;
    if (_awaitsPeer())
        m_silence->start();
    else
        m_silence->stop();
}

void CorvaneConnection::_close(std::exception_ptr error) {
    if (m_closed)
        return;
    // Set first, so a send or close called from the steps below throws or returns instead of
    // running them again.
    m_closed = true;
    m_sendingParts = false;
    m_deferred.clear();
    if (m_silence)
        m_silence->stop();
    if (!error)
        error = std::make_exception_ptr(StateError("Connection closed"));
    // Moved out first, so the loop walks a map that nothing else can change.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto& [id, completion] : pending)
        completion.fail(error);
    m_handshake.fail(error);
    // Last, when the state is already cleared. Waiters resume from the event loop, so directly
    // connected handlers run before them.
    emit closed();
}

} // namespace corvane
