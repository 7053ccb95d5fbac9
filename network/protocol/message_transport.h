#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <qcoro/coroutine.h>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <utility>

namespace corvane {

// One open message socket as the connection sees it, so the WebSocket library can change
// without touching CorvaneConnection.
class MessageTransport : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Sends one text message: the UTF-8 pieces in order, none of which splits a character.
    // Throws when the socket cannot take it.
    virtual void sendText(QByteArrayList utf8Pieces) = 0;
    // Sends one binary message: the pieces in order. Throws when the socket cannot take it.
    virtual void sendBinary(QByteArrayList pieces) = 0;
    // One text message in parts, as they are made; `last` ends it. A transport that can put
    // a message's frames on the wire before the message is complete overrides this together
    // with `dropTextParts`; this one holds the parts and sends them all with the last.
    virtual void sendTextPart(QByteArrayList utf8Pieces, bool last) {
        m_heldParts.append(std::move(utf8Pieces));
        if (last)
            sendText(std::exchange(m_heldParts, {}));
    }
    // Forgets an unfinished `sendTextPart` message. False when some of it has gone out: the
    // peer can then only be cut off.
    virtual bool dropTextParts() {
        m_heldParts.clear();
        return true;
    }
    // Bytes handed over for sending that the peer has not taken yet; 0 when not known.
    virtual qint64 pendingOutput() const { return 0; }
    // The peer's address as text; empty when not known.
    virtual QString peerAddress() const { return {}; }
    // The largest message taken from the peer; a larger one ends the socket before it is held.
    virtual void setIncomingMessageLimit(qint64 /*bytes*/) {}
    // A normal close without a status code; completes when the socket has ended.
    virtual QCoro::Task<> close() = 0;
    // Drops the socket at once, without a closing handshake; ends it.
    virtual void abort() = 0;

signals:
    void textReceived(const QString& text);
    void binaryReceived(const QByteArray& bytes);
    // Bytes came from the peer or were taken by it, though no message may be complete yet:
    // the peer is alive (a large message is still streaming).
    void activity();
    // The socket has ended (emitted once).
    void ended();
    void failed(const QString& error);

private:
    QByteArrayList m_heldParts;
};

} // namespace corvane
