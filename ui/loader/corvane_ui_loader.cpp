/*
 * Prepares the Qt Quick style, loads the main window from the program's resources and finds
 * visible items in it by name.
 */
#include "ui/loader/corvane_ui_loader.h"

#include "features/app/app_model.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// The two QML modules are static libraries: their types register through these plug-ins.
Q_IMPORT_QML_PLUGIN(Corvane_FeaturesPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_UiPlugin)

namespace corvane {

void prepareQuickUi() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

QQuickWindow* loadMainWindow(QQmlApplicationEngine& engine, AppModel* app) {
    engine.addImportPath(QStringLiteral("qrc:/"));
    // Set before load, because the engine applies initial properties while it creates the root
    // object.
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(app)}});
    engine.load(QUrl(QStringLiteral("qrc:/Corvane/Ui/Main.qml")));
    const auto roots = engine.rootObjects();
    // Null also when the root object is not a window.
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
}

QQuickItem* findVisibleItem(const QQuickWindow& window, const QString& name) {
    // A queue, so items nearer the root are found first.
    QList<QQuickItem*> pending{window.contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        // Skips the whole subtree, as children of a hidden item are hidden too.
        if (!item->isVisible())
            continue;
        if (item->objectName() == name)
            return item;
        pending.append(item->childItems());
    }
    return nullptr;
}

} // namespace corvane
