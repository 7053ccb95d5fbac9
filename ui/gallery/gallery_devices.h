#pragma once

namespace corvane {

class GallerySession;

// Devices the gallery's device has synced with or refused: two that proved the identity, one of
// the first version, one refused (row 1) and one allowed without proof, last seen minutes, hours
// and days ago. False when they could not be stored.
bool addGalleryDevices(GallerySession& session);

} // namespace corvane
