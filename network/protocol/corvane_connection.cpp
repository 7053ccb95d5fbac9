#include "network/protocol/corvane_connection.h"

#include "common/console.h"
#include "common/errors.h"
#include "network/protocol/json_fields.h"
#include "network/protocol/json_message_reader.h"

#include <QPointer>

#include <chrono>
#include <utility>

namespace corvane {

CorvaneConnection::CorvaneConnection(std::unique_ptr<CorvaneTransport> transport, QObject* parent)
    : QObject(parent)
    , m_transport(std::move(transport)) {
    connect(m_transport.get(), &CorvaneTransport::textReceived, this, [this](const QString& text) {
        if (m_closed)
            return;
        const QPointer<CorvaneConnection> self(this);
        _handleTextMessage(text);
        if (self)
            _watchSilence(); // after the message: it may have settled the last wait
    });
    connect(m_transport.get(), &CorvaneTransport::activity, this, [this] {
        if (!m_closed)
            _watchSilence();
    });
    connect(m_transport.get(), &CorvaneTransport::binaryReceived, this,
            [this](const QByteArray& bytes) {
                if (!m_closed)
                    emit binaryReceived(bytes);
            });
    connect(m_transport.get(), &CorvaneTransport::ended, this, [this] { _close(nullptr); });
    connect(m_transport.get(), &CorvaneTransport::failed, this, [this](const QString& error) {
        _close(std::make_exception_ptr(StateError(error.toStdString())));
    });
}

CorvaneConnection::~CorvaneConnection() {
    // Nothing may wait forever on a connection that no longer exists.
    m_closed = true;
    const auto error = std::make_exception_ptr(StateError("Connection closed"));
    for (auto& [id, pending] : m_pending)
        pending.fail(error);
    m_handshake.fail(error);
}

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

CorvaneCompletion<CorvaneResponse> CorvaneConnection::request(CorvaneRequestAction action,
                                                              nlohmann::ordered_json payload) {
    _ensureOpen();
    CorvaneRequest request{_createRequestId(), action, std::move(payload)};
    return _send(request.requestId, {QByteArray::fromStdString(request.toJson().dump())});
}

CorvaneCompletion<CorvaneResponse>
CorvaneConnection::requestWritten(CorvaneRequestAction action,
                                  const std::function<void(JsonTextWriter&)>& writePayload) {
    _ensureOpen();
    const QString requestId = _createRequestId();
    JsonTextWriter writer;
    CorvaneRequest::writeHead(writer, requestId, action);
    writePayload(writer);
    writer.raw("}");
    return _send(requestId, writer.take());
}

CorvaneCompletion<CorvaneResponse> CorvaneConnection::_send(const QString& requestId,
                                                            QByteArrayList text) {
    CorvaneCompletion<CorvaneResponse> completion;
    m_pending.emplace(requestId, completion);
    _watchSilence();
    try {
        sendText(std::move(text));
    } catch (const std::exception& error) {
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

void CorvaneConnection::sendHandshake(const CorvaneHandshake& handshake) {
    sendJson(handshake.toJson());
    m_localHandshake = handshake;
}

bool CorvaneConnection::bothSpeak(const char* capability) const {
    return m_localHandshake && m_localHandshake->speaks(capability) && m_remoteHandshake &&
           m_remoteHandshake->speaks(capability);
}

void CorvaneConnection::sendText(QByteArrayList jsonText) {
    _ensureOpen();
    if (m_sendingParts) {
        m_deferred.append({false, std::move(jsonText)});
        return;
    }
    m_transport->sendText(std::move(jsonText));
}

void CorvaneConnection::sendBinary(QByteArrayList pieces) {
    _ensureOpen();
    if (m_sendingParts) {
        m_deferred.append({true, std::move(pieces)});
        return;
    }
    m_transport->sendBinary(std::move(pieces));
}

void CorvaneConnection::sendTextPart(QByteArrayList jsonText, bool last) {
    _ensureOpen();
    m_sendingParts = !last;
    try {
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

bool CorvaneConnection::abandonText(const QString& reason) {
    if (!m_sendingParts)
        return true;
    m_sendingParts = false;
    if (m_transport->dropTextParts()) {
        _sendDeferred();
        return true;
    }
    m_deferred.clear();
    abort(reason);
    return false;
}

void CorvaneConnection::_sendDeferred() {
    auto deferred = std::exchange(m_deferred, {});
    for (auto& message : deferred) {
        if (m_closed)
            return;
        try {
            if (message.binary)
                m_transport->sendBinary(std::move(message.pieces));
            else
                m_transport->sendText(std::move(message.pieces));
        } catch (const std::exception& error) {
            // The socket is going away; its end closes the connection and fails the waiters.
            consoleLine(QString::fromUtf8(error.what()));
            return;
        }
    }
}

QCoro::Task<> CorvaneConnection::outputAtMost(qint64 bound) {
    const QPointer<CorvaneConnection> self(this);
    while (self && !self->m_closed && self->m_transport->pendingOutput() > bound) {
        // Woken by bytes the peer takes, by the close, or after a second to look again.
        CorvaneCompletion<bool> moved;
        const auto taken = connect(m_transport.get(), &CorvaneTransport::activity, this,
                                   [moved]() mutable { moved.complete(true); });
        const auto ended = connect(this, &CorvaneConnection::closed, this,
                                   [moved]() mutable { moved.complete(true); });
        try {
            auto waiting = moved.result(std::chrono::seconds(1));
            co_await waiting;
        } catch (const TimeoutError&) {
        }
        if (!self)
            co_return;
        disconnect(taken);
        disconnect(ended);
    }
}

void CorvaneConnection::sendResponse(const CorvaneResponse& response) {
    sendJson(response.toJson());
}

void CorvaneConnection::_handleTextMessage(const QString& text) {
    try {
        nlohmann::ordered_json object = readJsonMessage(text);
        if (!object.is_object())
            return;
        const auto& type = json::member(object, "type");
        const std::string kind = type.is_string() ? type.get<std::string>() : std::string();
        if (kind == "handshake") {
            _handleHandshake(object);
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

void CorvaneConnection::_handleHandshake(const nlohmann::ordered_json& object) {
    try {
        m_remoteHandshake = CorvaneHandshake::fromJson(object);
        m_handshake.complete(*m_remoteHandshake);
    } catch (const FormatError&) {
        if (m_handshake.isDone())
            throw;
        m_handshake.fail(std::current_exception());
    }
}

void CorvaneConnection::_handleResponse(nlohmann::ordered_json object) {
    CorvaneResponse response = CorvaneResponse::fromJson(std::move(object));
    const auto found = m_pending.find(response.requestId);
    if (found == m_pending.end())
        return;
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
    _close(std::move(error));
    m_transport->abort();
}

void CorvaneConnection::setSilenceLimit(std::chrono::milliseconds limit) {
    if (!m_silence) {
        m_silence = new QTimer(this);
        m_silence->setSingleShot(true);
        connect(m_silence, &QTimer::timeout, this, [this] {
            if (!_awaitsPeer())
                return;
            const auto limit = std::chrono::milliseconds(m_silence->interval());
            _abort(std::make_exception_ptr(TimeoutError(silenceFailure(limit).toStdString())));
        });
    }
    m_silence->setInterval(limit);
    _watchSilence();
}

QString CorvaneConnection::silenceFailure(std::chrono::milliseconds limit) {
    using std::chrono::seconds;
    const QString span = limit == seconds(1) ? QStringLiteral("1 second")
                         : limit % seconds(1) == std::chrono::milliseconds(0)
                             ? QStringLiteral("%1 seconds").arg(limit / seconds(1))
                             : QStringLiteral("%1 ms").arg(limit.count());
    return QStringLiteral("The peer sent nothing for ") + span;
}

bool CorvaneConnection::_awaitsPeer() const {
    return !m_closed && (!m_pending.empty() || !m_handshake.isDone());
}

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
    m_closed = true;
    m_sendingParts = false;
    m_deferred.clear();
    if (m_silence)
        m_silence->stop();
    if (!error)
        error = std::make_exception_ptr(StateError("Connection closed"));
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto& [id, completion] : pending)
        completion.fail(error);
    m_handshake.fail(error);
    emit closed();
}

} // namespace corvane
