#pragma once

#include <QSet>
#include <QString>

namespace corvane {

// Where devices of the first version (which cannot prove the owner's key) are synced with:
// anyone of the owner, or only the devices allowed by id. Only there does this device still
// name itself or its owner in the clear.
struct FirstVersionPeers {
    bool anyone = false;
    QSet<QString> allowed;

    bool none() const { return !anyone && allowed.isEmpty(); }
    bool accepts(const QString& deviceId) const { return anyone || allowed.contains(deviceId); }

    friend bool operator==(const FirstVersionPeers&, const FirstVersionPeers&) = default;
};

} // namespace corvane
