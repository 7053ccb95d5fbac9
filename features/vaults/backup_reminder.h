#pragma once

#include "common/instant.h"

#include <chrono>
#include <optional>

namespace corvane {

// What decides whether the vaults page reminds the user to back up.
struct BackupReminderFacts {
    bool enabled = true; // the "Backup reminders" setting
    bool hasVaults = false;
    std::optional<Instant> lastBackup;
    // The newest sync with another of the owner's devices.
    std::optional<Instant> lastSync;
    std::optional<Instant> lastShown;
};

inline constexpr std::chrono::days backupReminderInterval{30};

// Due when there is something to lose and nothing has copied it off this device for the
// interval: no backup and no sync with another device. Once shown, not again until another
// interval has passed.
bool backupReminderDue(const BackupReminderFacts& facts, Instant now);
// A device that has vaults but was never backed up, synced or reminded counts the interval from
// now (recorded as if shown): new vaults are no sign of a forgotten backup.
bool backupReminderStartsNow(const BackupReminderFacts& facts);

} // namespace corvane
