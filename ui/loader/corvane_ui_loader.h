#pragma once

#include <QString>

class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;

namespace corvane {

class AppModel;

// Selects the style the screens are drawn for; before the first QML engine is made.
void prepareQuickUi();

// Loads the window for `app` into `engine`; none when the QML does not load (the engine's
// warnings say why).
QQuickWindow* loadMainWindow(QQmlApplicationEngine& engine, AppModel* app);

// The first visible item of that objectName in the window's scene, popups included; none when
// there is none. Walks the items themselves: delegates of a Repeater and a popup's content have
// no QObject parent that findChild could follow.
QQuickItem* findVisibleItem(const QQuickWindow& window, const QString& name);

} // namespace corvane
