#pragma once

#include <QString>

namespace corvane {

// What the operating system says about this computer.
class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;

    // The computer's name; empty when the system reports none. May throw when the query fails.
    virtual QString computerName() const = 0;
};

} // namespace corvane
