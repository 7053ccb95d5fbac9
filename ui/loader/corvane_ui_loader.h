#pragma once

#include <QString>

class QQmlApplicationEngine;
class QQuickWindow;

namespace corvane {

class AppModel;

// Selects the style the screens are drawn for; before the first QML engine is made.
void prepareQuickUi();

// Loads the window for `app` into `engine`; none when the QML does not load (the engine's
// warnings say why).
QQuickWindow* loadMainWindow(QQmlApplicationEngine& engine, AppModel* app);

} // namespace corvane
