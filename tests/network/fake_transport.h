#pragma once

#include "common/errors.h"
#include "network/protocol/corvane_transport.h"

#include <QStringList>

namespace corvane::test {

// A socket in memory: keeps what is sent, lets the test deliver frames and end it.
class FakeTransport : public CorvaneTransport {
    Q_OBJECT

public:
    QStringList sent;
    bool failSends = false;

    void sendText(const QString& text) override {
        if (failSends)
            throw StateError("socket broken");
        sent.append(text);
    }
    QCoro::Task<> close() override {
        emit ended();
        co_return;
    }
};

} // namespace corvane::test
