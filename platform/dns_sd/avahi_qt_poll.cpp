/*
 * Lets Avahi's client library run on Qt's event loop by filling in its AvahiPoll table of
 * functions. A file descriptor watch becomes a pair of socket notifiers and a timeout becomes a
 * single-shot timer, all children of the adapter. Avahi creates, updates and frees them through
 * the table, and their Qt signals call back into Avahi.
 */
#include "platform/dns_sd/avahi_qt_poll.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <avahi-common/timeval.h>

// Avahi declares these opaque; their layout is the adapter's own.
struct AvahiWatch {
    // Guarded pointers: when the adapter dies first it deletes its children, and discard then
    // finds null.
    QPointer<QSocketNotifier> read;
    QPointer<QSocketNotifier> write;
    // Set just before each callback, so that watchGetEvents can tell Avahi what woke it.
    AvahiWatchEvent happened = static_cast<AvahiWatchEvent>(0);
    AvahiWatchCallback callback = nullptr;
    void* userdata = nullptr;
};

struct AvahiTimeout {
    QPointer<QTimer> timer;
    AvahiTimeoutCallback callback = nullptr;
    void* userdata = nullptr;
};

namespace corvane {

namespace {

QObject* owner(const AvahiPoll* api) {
    return static_cast<QObject*>(api->userdata);
}

// Deleted from the event loop: Avahi may free a watch or timeout from inside its own callback.
void discard(QObject* object) {
    if (!object)
        return;
    // Disconnected first, because the lambdas hold the raw watch or timeout, which is deleted
    // before this object is.
    object->disconnect();
    if (auto* notifier = qobject_cast<QSocketNotifier*>(object))
        notifier->setEnabled(false);
    if (auto* timer = qobject_cast<QTimer*>(object))
        timer->stop();
    object->deleteLater();
}

void watchUpdate(AvahiWatch* watch, AvahiWatchEvent events) {
    watch->read->setEnabled((events & AVAHI_WATCH_IN) != 0);
    // Writing is watched only on request: a socket is nearly always writable, and the notifier
    // would otherwise fire without end.
    watch->write->setEnabled((events & AVAHI_WATCH_OUT) != 0);
}

AvahiWatch* watchNew(const AvahiPoll* api, int fd, AvahiWatchEvent events,
                     AvahiWatchCallback callback, void* userdata) {
    auto* watch = new AvahiWatch; // freed by watchFree, which Avahi always calls
    watch->callback = callback;
    watch->userdata = userdata;
    watch->read = new QSocketNotifier(fd, QSocketNotifier::Read, owner(api));
    watch->write = new QSocketNotifier(fd, QSocketNotifier::Write, owner(api));
    // The watch may be freed inside the callback: nothing touches it afterwards.
    QObject::connect(watch->read, &QSocketNotifier::activated, watch->read, [watch, fd] {
        watch->happened = AVAHI_WATCH_IN;
        watch->callback(watch, fd, AVAHI_WATCH_IN, watch->userdata);
    });
    QObject::connect(watch->write, &QSocketNotifier::activated, watch->write, [watch, fd] {
        watch->happened = AVAHI_WATCH_OUT;
        watch->callback(watch, fd, AVAHI_WATCH_OUT, watch->userdata);
    });
    // New notifiers start enabled, so they are set to the requested events before the event loop
    // can run them.
    watchUpdate(watch, events);
    return watch;
}

AvahiWatchEvent watchGetEvents(AvahiWatch* watch) {
    return watch->happened;
}

void watchFree(AvahiWatch* watch) {
    discard(watch->read);
    discard(watch->write);
    delete watch;
}

void timeoutUpdate(AvahiTimeout* timeout, const struct timeval* tv) {
    timeout->timer->stop();
    // A null time leaves the timeout in place but disarmed until a later update.
    if (!tv)
        return;
    // avahi_age is how long ago tv was, in microseconds: negative for a time still ahead.
    const AvahiUsec ahead = -avahi_age(tv);
    // Rounded up so that the timer is not set short: 1500 microseconds ahead gives 2 ms. A time
    // already past, such as -5000, is clamped to 0 and fires on the next pass of the event loop;
    // the upper clamp keeps the value within int.
    timeout->timer->start(static_cast<int>(
        std::clamp<AvahiUsec>((ahead + 999) / 1000, 0, std::numeric_limits<int>::max())));
}

AvahiTimeout* timeoutNew(const AvahiPoll* api, const struct timeval* tv,
                         AvahiTimeoutCallback callback, void* userdata) {
    auto* timeout = new AvahiTimeout; // freed by timeoutFree
    timeout->callback = callback;
    timeout->userdata = userdata;
    timeout->timer = new QTimer(owner(api));
    timeout->timer->setSingleShot(true);
    // The callback may free the timeout, so the lambda does nothing after it. Avahi re-arms a
    // fired timeout through timeoutUpdate.
    QObject::connect(timeout->timer, &QTimer::timeout, timeout->timer,
                     [timeout] { timeout->callback(timeout, timeout->userdata); });
    timeoutUpdate(timeout, tv);
    return timeout;
}

void timeoutFree(AvahiTimeout* timeout) {
    discard(timeout->timer);
    delete timeout;
}

} // namespace

AvahiQtPoll::AvahiQtPoll(QObject* parent)
    : QObject(parent) {
    // Avahi hands the table back to watchNew and timeoutNew, where owner reads this pointer to
    // find the parent for new Qt objects.
    m_poll.userdata = this;
    m_poll.watch_new = watchNew;
    m_poll.watch_update = watchUpdate;
    m_poll.watch_get_events = watchGetEvents;
    m_poll.watch_free = watchFree;
    m_poll.timeout_new = timeoutNew;
    m_poll.timeout_update = timeoutUpdate;
    m_poll.timeout_free = timeoutFree;
}

AvahiQtPoll::~AvahiQtPoll() = default;

} // namespace corvane
