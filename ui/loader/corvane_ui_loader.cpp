#include "ui/loader/corvane_ui_loader.h"

#include "features/app/app_model.h"

#include <QQmlApplicationEngine>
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
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(app)}});
    engine.load(QUrl(QStringLiteral("qrc:/Corvane/Ui/Main.qml")));
    const auto roots = engine.rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
}

} // namespace corvane
