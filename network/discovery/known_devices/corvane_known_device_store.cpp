#include "network/discovery/known_devices/corvane_known_device_store.h"

#include "common/console.h"
#include "common/errors.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace corvane {

struct CorvaneKnownDeviceStore::Shared {
    QString ownerId;
    std::shared_ptr<SecretStore> secretStore;
    std::function<Instant()> clock;
    AsyncMutex lock;
    // Dropped records already logged: every pass reads the list, one line each is enough.
    QSet<QString> reported;

    QString key() const { return QStringLiteral("corvane.known_devices.") + ownerId; }

    void report(const QStringList& dropped) {
        for (const auto& line : dropped) {
            if (!reported.contains(line)) {
                reported.insert(line);
                consoleLine(line);
            }
        }
    }
};

CorvaneKnownDeviceStore::CorvaneKnownDeviceStore(QString ownerId,
                                                 std::shared_ptr<SecretStore> secretStore,
                                                 std::function<Instant()> clock)
    : m_shared(std::make_shared<Shared>(
          Shared{std::move(ownerId), std::move(secretStore), std::move(clock), {}, {}})) {}

QString CorvaneKnownDeviceStore::key() const {
    return m_shared->key();
}

namespace {

// The stored list and, for each element that does not read, a line naming it. Such an element
// is dropped rather than failing the list: one bad record must not hide every peer.
struct ParsedDevices {
    QList<CorvaneKnownDevice> devices;
    QStringList dropped;
};

ParsedDevices parseDevices(const std::optional<QString>& text) {
    if (!text || text->isEmpty())
        return {};
    nlohmann::ordered_json json;
    try {
        json = nlohmann::ordered_json::parse(text->toStdString());
    } catch (const nlohmann::json::parse_error&) {
        throw FormatError("Invalid known devices data");
    }
    if (!json.is_array())
        throw FormatError("Invalid known devices data");
    ParsedDevices parsed;
    for (const auto& element : json) {
        if (!element.is_object())
            continue;
        try {
            parsed.devices.append(CorvaneKnownDevice::fromJson(element));
        } catch (const FormatError& error) {
            constexpr qsizetype shown = 200;
            QString record = QString::fromStdString(
                element.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
            if (record.size() > shown)
                record = record.left(shown) + QStringLiteral("…");
            parsed.dropped.append(QStringLiteral("Corvane dropped a known device that does not "
                                                 "read (%1): %2")
                                      .arg(QString::fromUtf8(error.what()), record));
        }
    }
    return parsed;
}

} // namespace

QCoro::Task<QList<CorvaneKnownDevice>>
CorvaneKnownDeviceStore::_load(std::shared_ptr<Shared> shared) {
    const auto text = co_await shared->secretStore->read(shared->key());
    auto parsed = parseDevices(text);
    shared->report(parsed.dropped);
    co_return std::move(parsed.devices);
}

QCoro::Task<void>
CorvaneKnownDeviceStore::_update(std::shared_ptr<Shared> shared,
                                 std::function<void(QList<CorvaneKnownDevice>&)> change) {
    // One step of the secret store: a node and a command in another process may both write.
    // The update may run on another thread: the dropped records are logged once it is back.
    auto dropped = std::make_shared<QStringList>();
    auto rewrite = [change = std::move(change), dropped](std::optional<QString> text) {
        auto parsed = parseDevices(text);
        *dropped = std::move(parsed.dropped);
        change(parsed.devices);
        nlohmann::ordered_json json = nlohmann::ordered_json::array();
        for (const auto& device : parsed.devices)
            json.push_back(device.toJson());
        return std::optional<QString>(QString::fromStdString(json.dump()));
    };
    co_await shared->secretStore->update(shared->key(), std::move(rewrite));
    shared->report(*dropped);
}

QCoro::Task<QList<CorvaneKnownDevice>> CorvaneKnownDeviceStore::loadAll() {
    const auto shared = m_shared;
    const auto guard = co_await shared->lock.lock();
    auto devices = co_await _load(shared);
    co_return devices;
}

QCoro::Task<std::optional<CorvaneKnownDevice>> CorvaneKnownDeviceStore::find(QString deviceId) {
    const auto shared = m_shared;
    const auto guard = co_await shared->lock.lock();
    const auto devices = co_await _load(shared);
    for (const auto& device : devices) {
        if (device.deviceId == deviceId)
            co_return device;
    }
    co_return std::nullopt;
}

QCoro::Task<void> CorvaneKnownDeviceStore::upsert(CorvaneKnownDevice device) {
    // What this store writes must read again, or the next read would drop it.
    CorvaneKnownDevice::fromJson(device.toJson());
    const auto shared = m_shared;
    const auto guard = co_await shared->lock.lock();
    auto change = [device = std::move(device)](QList<CorvaneKnownDevice>& devices) {
        const auto existing =
            std::find_if(devices.begin(), devices.end(), [&](const CorvaneKnownDevice& known) {
                return known.deviceId == device.deviceId;
            });
        if (existing != devices.end())
            *existing = device;
        else
            devices.append(device);
    };
    co_await _update(shared, std::move(change));
}

QCoro::Task<void> CorvaneKnownDeviceStore::cleanup() {
    const auto shared = m_shared;
    const auto guard = co_await shared->lock.lock();
    auto change = [now = shared->clock()](QList<CorvaneKnownDevice>& devices) {
        constexpr auto maximumAge = std::chrono::days(30);
        devices.removeIf(
            [&](const CorvaneKnownDevice& device) { return now - device.lastSeen > maximumAge; });
    };
    co_await _update(shared, std::move(change));
}

QCoro::Task<void> CorvaneKnownDeviceStore::clear() {
    const auto shared = m_shared;
    const auto guard = co_await shared->lock.lock();
    co_await shared->secretStore->remove(shared->key());
}

} // namespace corvane
