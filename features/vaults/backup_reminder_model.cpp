/*
 * Decides when the vaults page reminds the user to back up, and loads and stores the setting
 * behind it. The slots start detached coroutines that hold the runtime while they await its
 * stores, then look at a QPointer to the model before touching members again. They meet in
 * m_enabled and m_shown: turning the setting off hides the line, and a check that finishes
 * afterwards does not bring it back.
 */
#include "features/vaults/backup_reminder_model.h"

#include "app/runtime/corvane_runtime.h"
#include "app/settings/device_settings.h"
#include "common/async.h"
#include "common/console.h"
#include "features/vaults/backup_reminder.h"
#include "network/discovery/seen_devices/seen_device_store.h"

namespace corvane {

BackupReminderModel::BackupReminderModel(QObject* parent)
    : QObject(parent) {}

BackupReminderModel::~BackupReminderModel() = default;

void BackupReminderModel::setApp(AppModel* app) {
    if (app == m_app)
        return;
    m_app = app;
    m_runtime = app ? app->runtime() : nullptr;
    emit appChanged();
}

QString BackupReminderModel::text() {
    return tr("Your vaults have not been backed up or synced with another of your "
              "devices for 30 days.");
}

void BackupReminderModel::check() {
    // While the line shows, another visit neither reads the stores nor records a new time; while a
    // check runs, a second one would record twice.
    if (m_checking || m_shown || m_runtime.expired())
        return;
    startDetached(_runCheck(), QStringLiteral("Unable to check the backup reminder"));
}

QCoro::Task<> BackupReminderModel::_runCheck() {
    // The strong reference keeps the runtime alive across the awaits below, even when the
    // application drops its own.
    const auto runtime = m_runtime.lock();
    if (!runtime)
        co_return;
    QPointer<BackupReminderModel> self(this);
    m_checking = true;
    bool due = false;
    std::exception_ptr failure;
    try {
        auto readingSettings = runtime->settings().backupSettings();
        const BackupSettings settings = co_await std::move(readingSettings);
        BackupReminderFacts facts;
        facts.enabled = settings.reminder;
        facts.lastBackup = settings.lastBackup;
        facts.lastShown = settings.reminderShown;
        // With the setting off the two loads are skipped: hasVaults stays false, nothing is due
        // and nothing is recorded.
        if (facts.enabled) {
            auto loadingDevices = runtime->seenDevices().loadAll();
            const QList<SeenDevice> devices = co_await std::move(loadingDevices);
            for (const SeenDevice& device : devices) {
                // Keeps the maximum without relying on the list's order: sightings 40, 3 and 12
                // days old give 3 days, so no reminder is due. An empty list leaves lastSync
                // unset, which counts as never.
                if (!facts.lastSync || device.lastSeen > *facts.lastSync)
                    facts.lastSync = device.lastSeen;
            }
            auto loadingVaults = runtime->vaultStore().loadAll();
            const QList<CorvaneVaultInfo> vaults = co_await std::move(loadingVaults);
            facts.hasVaults = !vaults.isEmpty();
        }
        // One clock reading serves both the decision and the record, so the next interval starts
        // exactly at the time judged here.
        const Instant now = nowUtc();
        due = backupReminderDue(facts, now);
        // Recorded first: a reminder that cannot be recorded would come back on every visit.
        if (due || backupReminderStartsNow(facts)) {
            auto recording = runtime->settings().setBackupReminderShown(now);
            co_await std::move(recording);
        }
    } catch (...) {
        failure = std::current_exception();
        // Also reached when due was already true but recording it failed; the line then stays
        // hidden and a later visit tries again.
        due = false;
    }
    if (failure)
        consoleLine(QStringLiteral("Unable to check the backup reminder: ") +
                    describeFailure(failure));
    if (!self)
        co_return;
    // Cleared after success and failure alike; left set, it would block each later check of this
    // model.
    m_checking = false;
    // The setting may have been turned off during the awaits, after `settings` was read.
    if (due && m_enabled.value())
        _setShown(true);
}

void BackupReminderModel::showSettings() {
    if (m_runtime.expired())
        return;
    startDetached(_runLoadSetting(), QStringLiteral("Unable to read the device settings"));
}

QCoro::Task<> BackupReminderModel::_runLoadSetting() {
    const auto runtime = m_runtime.lock();
    if (!runtime)
        co_return;
    QPointer<BackupReminderModel> self(this);
    // Taken before the await, so that it marks the state the read started from.
    const quint64 ticket = m_enabled.readTicket();
    bool on = true;
    try {
        auto reading = runtime->settings().backupSettings();
        const BackupSettings settings = co_await std::move(reading);
        on = settings.reminder;
    } catch (...) {
        // Shown as on, the default; the devices section reports settings that do not read.
        on = true;
    }
    if (!self)
        co_return;
    m_enabled.read(ticket, on);
}

void BackupReminderModel::setEnabled(bool on) {
    startDetached(_runSetEnabled(on), QStringLiteral("Unable to store the device settings"));
}

QCoro::Task<> BackupReminderModel::_runSetEnabled(bool on) {
    const auto runtime = m_runtime.lock();
    if (!runtime) {
        m_enabled.showAgain();
        co_return;
    }
    QPointer<BackupReminderModel> self(this);
    const OptimisticSwitch::Write write = m_enabled.write(on);
    // Hidden without waiting for the store. A failed store turns the switch back but does not
    // bring the line back.
    if (!on)
        _setShown(false);
    std::exception_ptr failure;
    try {
        auto storing = runtime->settings().setBackupReminder(on);
        co_await std::move(storing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !failure)
        co_return;
    m_enabled.failed(write);
    emit message(tr("Unable to change the setting: %1").arg(describeFailure(failure)));
}

void BackupReminderModel::dismiss() {
    _setShown(false);
}

void BackupReminderModel::_setShown(bool shown) {
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
}

} // namespace corvane
