#pragma once

#include <QObject>

#include <avahi-common/watch.h>

namespace corvane {

// Runs Avahi's client library on the Qt event loop: watches are socket notifiers, timeouts are
// single-shot timers. Debian ships no Qt 6 build of Avahi's own adapter. The poll must outlive
// every Avahi object made with it.
class AvahiQtPoll : public QObject {
    Q_OBJECT

public:
    explicit AvahiQtPoll(QObject* parent = nullptr);
    ~AvahiQtPoll() override;

    const AvahiPoll* poll() const { return &m_poll; }

private:
    AvahiPoll m_poll{};
};

} // namespace corvane
