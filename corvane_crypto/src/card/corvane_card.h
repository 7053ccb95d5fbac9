#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace corvane {

// One opened card revision, as the screens see it.
struct CorvaneCard {
    QString cardId;
    QString title;
    QString text;
    std::int64_t revision = 0;
    QDateTime createdAt;
    QString deviceId;
    QString deviceName;
    QStringList attachmentIds;

    friend bool operator==(const CorvaneCard&, const CorvaneCard&) = default;
};

} // namespace corvane
