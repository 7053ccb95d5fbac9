#pragma once

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>

namespace corvane {

// Reads the HTTP request on a new TCP connection before the WebSocket layer sees it (that
// layer answers nothing to a bad upgrade): 404 with an empty body for any path other than
// "/ws", 400 for a request to "/ws" that is not a valid WebSocket upgrade, 408 and a close for
// a client that does not finish its request in time. A valid upgrade is handed on with the
// request still unread in the socket. The gate deletes itself once it has decided.
class HttpRequestGate : public QObject {
    Q_OBJECT

public:
    // Longest request head accepted; a longer one is answered with 400.
    static constexpr qsizetype maxHeadSize = 64 * 1024;

    HttpRequestGate(QTcpSocket* socket, std::chrono::milliseconds timeout,
                    QObject* parent = nullptr);

signals:
    void upgradeRequested(QTcpSocket* socket);

private:
    void _check();
    void _answer(const char* status);
    void _finish();

    QPointer<QTcpSocket> m_socket;
    QTimer m_timer;
    bool m_decided = false;
};

} // namespace corvane
