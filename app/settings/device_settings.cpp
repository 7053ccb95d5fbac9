#include "app/settings/device_settings.h"

#include "common/async_mutex.h"
#include "common/errors.h"

#include <nlohmann/json.hpp>

namespace corvane {

namespace {

constexpr const char* verifiedOnlyKey = "verifiedOnly";

// The stored object, or nothing when the text is no JSON object.
std::optional<nlohmann::ordered_json> parseSettings(const QString& text) {
    auto json = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    return json;
}

} // namespace

struct DeviceSettings::Shared {
    std::shared_ptr<SecretStore> secretStore;
    // The secret store's update is one step across processes only where the backend makes it
    // so; writers in this process take turns.
    AsyncMutex lock;
};

DeviceSettings::DeviceSettings(std::shared_ptr<SecretStore> secretStore)
    : m_shared(std::make_shared<Shared>(Shared{std::move(secretStore), {}})) {}

QString DeviceSettings::key() {
    return QStringLiteral("corvane.settings");
}

QCoro::Task<bool> DeviceSettings::verifiedOnly() {
    const auto shared = m_shared;
    const QString entry = key();
    const auto text = co_await shared->secretStore->read(entry);
    if (!text || text->isEmpty())
        co_return false;
    const auto settings = parseSettings(*text);
    if (!settings)
        throw FormatError("Invalid settings data");
    const auto found = settings->find(verifiedOnlyKey);
    if (found == settings->end())
        co_return false;
    if (!found->is_boolean())
        throw FormatError("Invalid settings data");
    co_return found->get<bool>();
}

QCoro::Task<void> DeviceSettings::setVerifiedOnly(bool on) {
    const auto shared = m_shared;
    const auto guard = co_await shared->lock.lock();
    auto change = [on](std::optional<QString> text) {
        auto settings =
            (text ? parseSettings(*text) : std::nullopt).value_or(nlohmann::ordered_json::object());
        settings[verifiedOnlyKey] = on;
        return std::optional<QString>(QString::fromStdString(settings.dump()));
    };
    const QString entry = key();
    co_await shared->secretStore->update(entry, std::move(change));
}

} // namespace corvane
