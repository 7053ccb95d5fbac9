#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <functional>

namespace corvane {

class GallerySession;

struct GalleryOptions {
    QList<bool> themes{false, true}; // light, dark
    QList<int> widths{480, 800, 1280};
    int height = 800;
    // How long a screen settles before its picture (animations end, loads land).
    std::chrono::milliseconds settle{300};
};

// Renders every page and dialog, by default in light and dark at 480, 800 and 1280 logical
// pixels wide, into PNG files in `folder` named <screen>-<state>-<theme>-<width>.png. Each walk
// through the screens runs on data of its own (a memory secret store and a temporary folder,
// nothing on the network). False when a screen could not be reached or written (the console
// says which).
bool renderScreenGallery(const QString& folder, const GalleryOptions& options = {});

// Brings a window to every screen and state of the gallery in turn and calls `visit` there with
// the picture's name (without ".png"); a visit that returns false ends that walk. False when a
// screen could not be reached or a visit failed.
using GalleryVisitor = std::function<bool(GallerySession&, const QString& name)>;
bool visitGalleryScreens(const GalleryOptions& options, const GalleryVisitor& visit);

} // namespace corvane
