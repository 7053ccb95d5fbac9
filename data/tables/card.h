#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>

namespace corvane {

// One row of `cards`: a card revision written by one device, sealed.
struct Card {
    QString cardId;
    QString vaultId;
    std::int64_t revision = 0;
    QDateTime createdAt; // whole seconds when read from the database
    QString deviceId;
    QString deviceName;
    QByteArray encryptedData;

    friend bool operator==(const Card&, const Card&) = default;
};

// What tells one row of `cards` from every other (its primary key).
struct CardKey {
    QString cardId;
    std::int64_t revision = 0;
    QString deviceId;

    friend bool operator==(const CardKey&, const CardKey&) = default;
};

} // namespace corvane
