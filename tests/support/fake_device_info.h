#pragma once

#include "platform/device_info.h"

#include <stdexcept>

namespace corvane::test {

// A computer whose name the test sets; an unset name makes the query fail.
class FakeDeviceInfo final : public DeviceInfo {
public:
    std::optional<QString> name = QStringLiteral("test-host");

    QString computerName() const override {
        if (!name)
            throw std::runtime_error("no computer name");
        return *name;
    }
};

} // namespace corvane::test
