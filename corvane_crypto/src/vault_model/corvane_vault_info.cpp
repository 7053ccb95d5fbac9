/*
 * Converts a registry entry to and from its JSON object, refusing one that lacks a member or holds
 * something other than a string there.
 */
#include "corvane_crypto/src/vault_model/corvane_vault_info.h"

#include "common/errors.h"

namespace corvane {

namespace {

QString stringMember(const nlohmann::ordered_json& json, const char* name) {
    const auto it = json.find(name);
    // A missing member, a null and a number all end in the same message.
    if (it == json.end() || !it->is_string())
        throw FormatError(std::string("Invalid Corvane vault entry: \"") + name +
                          "\" is not a string");
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

nlohmann::ordered_json CorvaneVaultInfo::toJson() const {
    return {{"vaultId", vaultId.toStdString()},
            {"ownerId", ownerId.toStdString()},
            {"name", name.toStdString()}};
}

CorvaneVaultInfo CorvaneVaultInfo::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object())
        throw FormatError("Invalid Corvane vault entry: not an object");
    // Braces evaluate left to right, so the first bad member is the one reported.
    return {stringMember(json, "vaultId"), stringMember(json, "ownerId"),
            stringMember(json, "name")};
}

} // namespace corvane
