#include "ui/gallery/screen_gallery.h"

namespace corvane {

bool renderScreenGallery(const QString&) {
    return false;
}

} // namespace corvane
