#pragma once

#include <QtGlobal>

#include <functional>

namespace corvane {

// A switch over one stored setting: a new value shows at once and the old one again when storing
// fails, unless a newer write came meanwhile; a read that started before a write never undoes
// it. `changed` runs whenever the shown value changes (the owner's NOTIFY signal).
class OptimisticSwitch {
public:
    struct Write {
        quint64 number = 0;
        bool previous = false;
    };

    OptimisticSwitch(bool initial, std::function<void()> changed);

    bool value() const { return m_value; }

    // Taken before reading the setting, passed to `read` with what was read.
    quint64 readTicket() const { return m_writes; }
    void read(quint64 ticket, bool on);

    // Shows `on` before it is stored; `failed` with the result when storing fails.
    Write write(bool on);
    void failed(const Write& write);

    // Nothing was stored: the view's switch goes back to the value shown.
    void showAgain() { m_changed(); }

private:
    void _show(bool on);

    bool m_value;
    quint64 m_writes = 0;
    std::function<void()> m_changed;
};

} // namespace corvane
