/*
 * Keeps this device's settings as members of one JSON object, stored as text in a single secret
 * store entry. A getter reads and parses the whole object on each call, then picks its members and
 * fills in defaults for absent flags. A setter hands a small edit to `Shared::change`, which
 * parses, edits and writes back inside the store's update. Reading is strict and writing lenient:
 * text that does not parse makes a getter throw, while a setter starts over from an empty object.
 * The coroutines copy `m_shared` before their first wait, so they never touch `this` afterwards.
 */
#include "app/settings/device_settings.h"

#include "common/async_mutex.h"
#include "common/errors.h"

#include <functional>
#include <nlohmann/json.hpp>

namespace corvane {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* verifiedOnlyKey = "verifiedOnly";
constexpr const char* lastBackupKey = "lastBackup";
constexpr const char* backupReminderKey = "backupReminder";
constexpr const char* reminderShownKey = "backupReminderShown";

// The stored object, or nothing when the text is no JSON object.
std::optional<Json> parseSettings(const QString& text) {
    // With exceptions turned off, broken text yields a discarded value, which is no object either.
    // Broken text and valid JSON such as `[1]` therefore end the same way, as nothing.
    auto json = Json::parse(text.toStdString(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    return json;
}

[[noreturn]] void invalidSettings() {
    throw FormatError("Invalid settings data");
}

// Absent and unreadable are kept apart: a missing member gives nothing, so the caller picks the
// default, while `"verifiedOnly": "yes"` or a null throws.
std::optional<bool> readBoolean(const Json& settings, const char* name) {
    const auto found = settings.find(name);
    if (found == settings.end())
        return std::nullopt;
    if (!found->is_boolean())
        invalidSettings();
    return found->get<bool>();
}

std::optional<Instant> readInstant(const Json& settings, const char* name) {
    const auto found = settings.find(name);
    if (found == settings.end())
        return std::nullopt;
    if (!found->is_string())
        invalidSettings();
    // Text that is no ISO instant fails with the same message as a member of the wrong type, so
    // callers meet one error for both.
    try {
        return parseIsoInstant(QString::fromStdString(found->get<std::string>()));
    } catch (const FormatError&) {
        invalidSettings();
    }
}

} // namespace

struct DeviceSettings::Shared {
    std::shared_ptr<SecretStore> secretStore;
    // The secret store's update is one step across processes only where the backend makes it
    // so; writers in this process take turns.
    AsyncMutex lock;
    // Empty until `observeVerifiedOnly` sets it, hence the test before the call in
    // `setVerifiedOnly`.
    std::function<void()> verifiedOnlyChanged;

    // The stored object; an empty one when nothing is stored.
    QCoro::Task<Json> read() {
        const QString entry = key();
        const auto text = co_await secretStore->read(entry);
        // An empty entry counts as never written rather than as damaged, so the getters answer
        // with their defaults instead of throwing.
        if (!text || text->isEmpty())
            co_return Json::object();
        auto settings = parseSettings(*text);
        if (!settings)
            invalidSettings();
        co_return std::move(*settings);
    }

    // Applies `edit` to the stored object, or to an empty one when the stored text does not
    // read.
    QCoro::Task<void> change(std::function<void(Json&)> edit) {
        // Held in the coroutine frame until the update has ended, so a second setter edits what
        // the first one wrote.
        const auto guard = co_await lock.lock();
        auto update = [edit = std::move(edit)](std::optional<QString> text) {
            // For `setVerifiedOnly(false)`, a stored `{"a":1}` becomes
            // `{"a":1,"verifiedOnly":false}`, whereas a stored `[1]` becomes just
            // `{"verifiedOnly":false}`.
            auto settings = (text ? parseSettings(*text) : std::nullopt).value_or(Json::object());
            edit(settings);
            return std::optional<QString>(QString::fromStdString(settings.dump()));
        };
        const QString entry = key();
        co_await secretStore->update(entry, std::move(update));
    }
};

DeviceSettings::DeviceSettings(std::shared_ptr<SecretStore> secretStore)
    : m_shared(std::make_shared<Shared>(Shared{std::move(secretStore), {}, {}})) {}

void DeviceSettings::observeVerifiedOnly(std::function<void()> observer) {
    m_shared->verifiedOnlyChanged = std::move(observer);
}

QString DeviceSettings::key() {
    return QStringLiteral("corvane.settings");
}

QCoro::Task<bool> DeviceSettings::verifiedOnly() {
    const auto shared = m_shared;
    const Json settings = co_await shared->read();
    co_return readBoolean(settings, verifiedOnlyKey).value_or(true);
}

QCoro::Task<void> DeviceSettings::setVerifiedOnly(bool on) {
    const auto shared = m_shared;
    std::function<void(Json&)> change = [on](Json& settings) { settings[verifiedOnlyKey] = on; };
    co_await shared->change(std::move(change));
    // Reached only when the write succeeded, since a failed one throws out of the wait above. It
    // also runs when the value written equals the old one.
    if (shared->verifiedOnlyChanged)
        shared->verifiedOnlyChanged();
}

QCoro::Task<BackupSettings> DeviceSettings::backupSettings() {
    const auto shared = m_shared;
    const Json settings = co_await shared->read();
    BackupSettings backup;
    backup.lastBackup = readInstant(settings, lastBackupKey);
    backup.reminder = readBoolean(settings, backupReminderKey).value_or(true);
    backup.reminderShown = readInstant(settings, reminderShownKey);
    co_return backup;
}

QCoro::Task<void> DeviceSettings::setLastBackup(Instant when) {
    const auto shared = m_shared;
    const std::string text = formatIsoInstant(when).toStdString();
    std::function<void(Json&)> change = [text](Json& settings) { settings[lastBackupKey] = text; };
    co_await shared->change(std::move(change));
}

QCoro::Task<void> DeviceSettings::setBackupReminder(bool on) {
    const auto shared = m_shared;
    std::function<void(Json&)> change = [on](Json& settings) { settings[backupReminderKey] = on; };
    co_await shared->change(std::move(change));
}

QCoro::Task<void> DeviceSettings::setBackupReminderShown(Instant when) {
    const auto shared = m_shared;
    const std::string text = formatIsoInstant(when).toStdString();
    std::function<void(Json&)> change = [text](Json& settings) {
        settings[reminderShownKey] = text;
    };
    co_await shared->change(std::move(change));
}

} // namespace corvane
