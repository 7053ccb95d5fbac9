#pragma once

namespace corvane {

class GallerySession;

// Devices the gallery's device has synced with: two that proved the identity and one of the
// first version, last seen minutes, hours and days ago. False when they could not be stored.
bool addGalleryDevices(GallerySession& session);

} // namespace corvane
