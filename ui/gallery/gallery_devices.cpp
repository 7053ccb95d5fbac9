/*
 * Writes five sample devices into the seen-device entry of the runtime's owner, each with a
 * sighting time in the past. The work is done by a temporary store over the session's secret
 * store, with a clock that the loop sets before each write. Once all are written, the runtime's
 * signal announces the change.
 */
#include "ui/gallery/gallery_devices.h"

#include "app/runtime/corvane_runtime.h"
#include "network/discovery/seen_devices/seen_device_store.h"
#include "ui/gallery/gallery_session.h"

namespace corvane {

namespace {

struct Sighting {
    // Proven devices are recorded with true, FirstVersion and Allowed ones with false. Allowed
    // ones then get a second call that allows them, while Refused ones go through refuse alone.
    enum Kind { Proven, FirstVersion, Refused, Allowed };

    QString deviceId;
    QString deviceName;
    Kind kind;
    std::chrono::minutes ago;
};

QCoro::Task<> storeDevices(std::shared_ptr<CorvaneRuntime> runtime,
                           std::shared_ptr<SecretStore> secretStore) {
    // Listed from the oldest sighting to the newest, so the store's clock only moves forward from
    // one device to the next.
    const QList<Sighting> sightings{
        {QStringLiteral("9f3c2a71-6b4e-4d18-a0c5-3e7b1f9d2c64"), QStringLiteral("Living room PC"),
         Sighting::Allowed, std::chrono::hours(72)},
        {QStringLiteral("5b0e6c1a-3f7d-4c2e-9a41-7d2f0c8e1b93"), QStringLiteral("Kitchen tablet"),
         Sighting::FirstVersion, std::chrono::hours(26)},
        {QStringLiteral("0c9d4e2b-8a61-4f3e-b7d5-2e1a9c6f4d08"), QStringLiteral("Pixel phone"),
         Sighting::Proven, std::chrono::minutes(135)},
        {QStringLiteral("7d21b8e4-0f6a-4c93-b5e2-18a4c7d93f50"), QStringLiteral("Old phone"),
         Sighting::Refused, std::chrono::minutes(9)},
        {QStringLiteral("e4a1f7c3-2d5b-4b89-8c0e-6f3a1d9b7e25"), QStringLiteral("Work laptop"),
         Sighting::Proven, std::chrono::minutes(4)},
    };
    // Read once, so that all ages count back from the same moment.
    const Instant now = nowUtc();
    // Must outlive the store, whose clock holds a reference to it; declared first, it is destroyed
    // last.
    Instant seen = now;
    // A store of its own on the same entry, whose clock says when each sighting was.
    SeenDeviceStore store(runtime->identity().ownerId(), std::move(secretStore),
                          [&seen] { return seen; });
    for (const Sighting& sighting : sightings) {
        // Set before the store is called, since the clock returns whatever this holds: with now at
        // 14:00, the entry of 135 minutes is stamped 11:45.
        seen = now - sighting.ago;
        // Named locals: a temporary inside an awaited call is destroyed twice (GCC 12).
        QString deviceId = sighting.deviceId;
        QString deviceName = sighting.deviceName;
        if (sighting.kind == Sighting::Refused) {
            QString address = QStringLiteral("192.168.1.7");
            co_await store.refuse(std::move(deviceId), std::move(deviceName), std::move(address));
            continue;
        }
        co_await store.record(std::move(deviceId), std::move(deviceName),
                              sighting.kind == Sighting::Proven);
        if (sighting.kind == Sighting::Allowed) {
            // Copied from the sighting again, because the earlier local was moved into record.
            QString allowedId = sighting.deviceId;
            co_await store.setAllowed(std::move(allowedId), true);
        }
    }
    // The runtime has no part in the writes of this separate store, so its listeners are told
    // here, once, after the last device. An exception above skips the signal.
    emit runtime->seenDevicesChanged();
}

} // namespace

bool addGalleryDevices(GallerySession& session) {
    const auto runtime = session.app().runtime();
    const auto secretStore = session.secretStore();
    return runtime && secretStore && GallerySession::runToEnd(storeDevices(runtime, secretStore));
}

} // namespace corvane
