#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <nlohmann/json.hpp>

namespace corvane {

// One entry of the vault registry.
struct CorvaneVaultInfo {
    QString vaultId;
    QString ownerId;
    QString name;

    friend bool operator==(const CorvaneVaultInfo&, const CorvaneVaultInfo&) = default;

    // {"vaultId":…,"ownerId":…,"name":…}, in that order.
    nlohmann::ordered_json toJson() const;
    // FormatError unless `json` is an object whose three members are strings; others are ignored.
    static CorvaneVaultInfo fromJson(const nlohmann::ordered_json& json);
};

} // namespace corvane

Q_DECLARE_METATYPE(corvane::CorvaneVaultInfo)
