#pragma once

#include "common/instant.h"
#include "platform/secret_store.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

// What the backup reminder needs to know about this device's backups.
struct BackupSettings {
    std::optional<Instant> lastBackup;
    bool reminder = true; // on when never set
    std::optional<Instant> reminderShown;

    friend bool operator==(const BackupSettings&, const BackupSettings&) = default;
};

// Settings of this device (not of the identity): they stay across "Clear all local data".
// One JSON object in the secret store under "corvane.settings"; members this version does not
// know are kept when it writes.
class DeviceSettings {
public:
    explicit DeviceSettings(std::shared_ptr<SecretStore> secretStore);

    // Serve only devices that proved they hold the owner's key. True when never set;
    // FormatError "Invalid settings data" when the stored settings do not read, so that the
    // caller fails closed.
    QCoro::Task<bool> verifiedOnly();
    // Replaces stored settings that do not read.
    QCoro::Task<void> setVerifiedOnly(bool on);

    // "lastBackup", "backupReminder" and "backupReminderShown"; FormatError "Invalid settings
    // data" when the stored settings or one of these members do not read.
    QCoro::Task<BackupSettings> backupSettings();
    // Each replaces stored settings that do not read.
    QCoro::Task<void> setLastBackup(Instant when);
    QCoro::Task<void> setBackupReminder(bool on);
    QCoro::Task<void> setBackupReminderShown(Instant when);

    static QString key(); // "corvane.settings"

    // Called after each write of "verified devices only" through this object (not by another
    // process). Set once, by the owner of the settings.
    void observeVerifiedOnly(std::function<void()> observer);

private:
    struct Shared;
    // Pending operations keep this alive, so the settings may be dropped while one runs.
    std::shared_ptr<Shared> m_shared;
};

} // namespace corvane
