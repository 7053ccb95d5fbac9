#pragma once

#include <QList>
#include <QString>

namespace corvane {

struct GalleryOptions {
    QList<bool> themes{false, true}; // light, dark
    QList<int> widths{480, 800, 1280};
    int height = 800;
};

// Renders every page and dialog, by default in light and dark at 480, 800 and 1280 logical
// pixels wide, into PNG files in `folder` named <screen>-<state>-<theme>-<width>.png. Each walk
// through the screens runs on data of its own (a memory secret store and a temporary folder,
// nothing on the network). False when a screen could not be reached or written (the console
// says which).
bool renderScreenGallery(const QString& folder, const GalleryOptions& options = {});

} // namespace corvane
