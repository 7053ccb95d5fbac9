#pragma once

#include "platform/secret_store.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace corvane {

// Settings of this device (not of the identity): they stay across "Clear all local data".
// One JSON object in the secret store under "corvane.settings"; members this version does not
// know are kept when it writes.
class DeviceSettings {
public:
    explicit DeviceSettings(std::shared_ptr<SecretStore> secretStore);

    // Serve only devices that proved they hold the owner's key. False when never set;
    // FormatError "Invalid settings data" when the stored settings do not read, so that the
    // caller fails closed.
    QCoro::Task<bool> verifiedOnly();
    // Replaces stored settings that do not read.
    QCoro::Task<void> setVerifiedOnly(bool on);

    static QString key(); // "corvane.settings"

private:
    struct Shared;
    // Pending operations keep this alive, so the settings may be dropped while one runs.
    std::shared_ptr<Shared> m_shared;
};

} // namespace corvane
