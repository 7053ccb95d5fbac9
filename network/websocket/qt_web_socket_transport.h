#pragma once

#include "network/protocol/corvane_transport.h"

#include <QPointer>
#include <QWebSocket>

namespace corvane {

// CorvaneTransport over a Qt WebSocket, which it owns.
class QtWebSocketTransport : public CorvaneTransport {
    Q_OBJECT

public:
    explicit QtWebSocketTransport(QWebSocket* socket, QObject* parent = nullptr);

    void sendText(const QString& text) override;
    QCoro::Task<> close() override;

private:
    void _end();

    QPointer<QWebSocket> m_socket;
    bool m_ended = false;
};

} // namespace corvane
