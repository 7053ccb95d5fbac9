#pragma once

#include <QString>

namespace corvane {

// This installation: an id made once, and the computer's present name.
struct CorvaneDevice {
    QString id;
    QString name;

    friend bool operator==(const CorvaneDevice&, const CorvaneDevice&) = default;
};

} // namespace corvane
