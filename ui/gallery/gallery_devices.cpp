#include "ui/gallery/gallery_devices.h"

#include "app/runtime/corvane_runtime.h"
#include "network/discovery/seen_devices/seen_device_store.h"
#include "ui/gallery/gallery_session.h"

namespace corvane {

namespace {

struct Sighting {
    QString deviceId;
    QString deviceName;
    bool proven;
    std::chrono::minutes ago;
};

QCoro::Task<> storeDevices(std::shared_ptr<CorvaneRuntime> runtime,
                           std::shared_ptr<SecretStore> secretStore) {
    const QList<Sighting> sightings{
        {QStringLiteral("5b0e6c1a-3f7d-4c2e-9a41-7d2f0c8e1b93"), QStringLiteral("Kitchen tablet"),
         false, std::chrono::hours(26)},
        {QStringLiteral("0c9d4e2b-8a61-4f3e-b7d5-2e1a9c6f4d08"), QStringLiteral("Pixel phone"),
         true, std::chrono::minutes(135)},
        {QStringLiteral("e4a1f7c3-2d5b-4b89-8c0e-6f3a1d9b7e25"), QStringLiteral("Work laptop"),
         true, std::chrono::minutes(4)},
    };
    const Instant now = nowUtc();
    Instant seen = now;
    // A store of its own on the same entry, whose clock says when each sighting was.
    SeenDeviceStore store(runtime->identity().ownerId(), std::move(secretStore),
                          [&seen] { return seen; });
    for (const Sighting& sighting : sightings) {
        seen = now - sighting.ago;
        // Named locals: a temporary inside an awaited call is destroyed twice (GCC 12).
        QString deviceId = sighting.deviceId;
        QString deviceName = sighting.deviceName;
        co_await store.record(std::move(deviceId), std::move(deviceName), sighting.proven);
    }
    emit runtime->seenDevicesChanged();
}

} // namespace

bool addGalleryDevices(GallerySession& session) {
    const auto runtime = session.app().runtime();
    const auto secretStore = session.secretStore();
    return runtime && secretStore && GallerySession::runToEnd(storeDevices(runtime, secretStore));
}

} // namespace corvane
