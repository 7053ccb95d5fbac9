#include "features/vaults/backup_reminder.h"

namespace corvane {

namespace {

// Never, or at least the interval ago. A time ahead of the clock counts as recent.
bool intervalPassedSince(const std::optional<Instant>& time, Instant now) {
    return !time || now - *time >= backupReminderInterval;
}

} // namespace

bool backupReminderStartsNow(const BackupReminderFacts& facts) {
    return facts.enabled && facts.hasVaults && !facts.lastBackup && !facts.lastSync &&
           !facts.lastShown;
}

bool backupReminderDue(const BackupReminderFacts& facts, Instant now) {
    return !backupReminderStartsNow(facts) && facts.enabled && facts.hasVaults &&
           intervalPassedSince(facts.lastBackup, now) && intervalPassedSince(facts.lastSync, now) &&
           intervalPassedSince(facts.lastShown, now);
}

} // namespace corvane
