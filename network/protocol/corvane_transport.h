#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <qcoro/coroutine.h>
#include <QCoroTask>
#include <QObject>
#include <QString>

namespace corvane {

// One open message socket as the connection sees it, so the WebSocket library can change
// without touching CorvaneConnection.
class CorvaneTransport : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Sends one text message: the UTF-8 pieces in order, none of which splits a character.
    // Throws when the socket cannot take it.
    virtual void sendText(QByteArrayList utf8Pieces) = 0;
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
};

} // namespace corvane
