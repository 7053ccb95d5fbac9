/*
 * Numbers the writes, so that a late read or failure can tell whether it still counts.
 */
#include "features/app/optimistic_switch.h"

namespace corvane {

OptimisticSwitch::OptimisticSwitch(bool initial, std::function<void()> changed)
    : m_value(initial)
    , m_changed(std::move(changed)) {}

void OptimisticSwitch::read(quint64 ticket, bool on) {
    if (ticket == m_writes)
        _show(on);
}

OptimisticSwitch::Write OptimisticSwitch::write(bool on) {
    // After 4 writes this one becomes number 5, and a read holding ticket 4 is ignored from here
    // on.
    const Write write{++m_writes, m_value};
    _show(on);
    return write;
}

void OptimisticSwitch::failed(const Write& write) {
    if (write.number == m_writes)
        _show(write.previous);
}

void OptimisticSwitch::_show(bool on) {
    if (on == m_value)
        return;
    m_value = on;
    m_changed();
}

} // namespace corvane
