#pragma once

#include "common/errors.h"
#include "network/protocol/message_transport.h"

#include <QStringList>

namespace corvane::test {

// A socket in memory: keeps what is sent, lets the test deliver frames and end it.
class FakeTransport : public MessageTransport {
    Q_OBJECT

public:
    QStringList sent;
    bool failSends = false;

    void sendText(QByteArrayList utf8Pieces) override {
        if (failSends)
            throw StateError("socket broken");
        sent.append(QString::fromUtf8(utf8Pieces.join()));
    }
    QByteArrayList sentBinary;
    void sendBinary(QByteArrayList pieces) override {
        if (failSends)
            throw StateError("socket broken");
        sentBinary.append(pieces.join());
    }
    QCoro::Task<> close() override {
        emit ended();
        co_return;
    }
    void abort() override {
        aborted = true;
        emit ended();
    }
    bool aborted = false;
};

} // namespace corvane::test
