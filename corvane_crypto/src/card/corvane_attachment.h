#pragma once

#include <QString>

namespace corvane {

// What the screens show of an attachment.
struct CorvaneAttachment {
    QString name;
    QString mimeType;

    friend bool operator==(const CorvaneAttachment&, const CorvaneAttachment&) = default;
};

} // namespace corvane
