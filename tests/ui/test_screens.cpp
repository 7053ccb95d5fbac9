#include "ui/gallery/gallery_session.h"
#include "ui/gallery/screen_gallery.h"
#include "ui/loader/corvane_ui_loader.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace corvane;

namespace {

// What a user can operate: buttons and delegates, editable text, and mouse areas.
bool interactive(const QQuickItem* item) {
    if (!item->isEnabled())
        return false;
    if (item->inherits("QQuickAbstractButton") || item->inherits("QQuickTextInput") ||
        item->inherits("QQuickMouseArea"))
        return true;
    return item->inherits("QQuickTextEdit") && !item->property("readOnly").toBool();
}

QString accessibleName(QQuickItem* item) {
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(item);
    return interface ? interface->text(QAccessible::Name).trimmed() : QString();
}

// Interactive items whose accessible name is empty, with their place in the scene. A mouse area
// or the text input inside a control counts as named when the control around it is.
QStringList unnamedControls(QQuickWindow& window) {
    QStringList unnamed;
    QList<QQuickItem*> pending{window.contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (!item->isVisible())
            continue;
        pending.append(item->childItems());
        if (!interactive(item) || !accessibleName(item).isEmpty())
            continue;
        QQuickItem* parent = item->parentItem();
        if ((item->inherits("QQuickMouseArea") || item->inherits("QQuickTextInput")) && parent &&
            !accessibleName(parent).isEmpty())
            continue;
        unnamed << QStringLiteral("%1 \"%2\" in %3")
                       .arg(QString::fromLatin1(item->metaObject()->className()),
                            item->objectName(),
                            parent ? parent->objectName() : QStringLiteral("nothing"));
    }
    return unnamed;
}

} // namespace

// Every screen and dialog, reached as the gallery reaches them, in the narrow and the wide
// layout.
class TestScreens : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        prepareQuickUi();
        QAccessible::setActive(true);
    }

    void everyScreenLoadsCleanlyAndNamesItsControls() {
        GalleryOptions options;
        options.themes = {false};
        options.widths = {480, 1280};
        // No pictures are taken: a warning that comes later still shows at the next screen.
        options.settle = std::chrono::milliseconds(50);
        QStringList visited;
        QStringList failures;
        const bool complete =
            visitGalleryScreens(options, [&](GallerySession& session, const QString& name) {
                visited << name;
                for (const QString& warning : session.warnings())
                    failures << name + QStringLiteral(": ") + warning;
                for (const QString& control : unnamedControls(session.window()))
                    failures << name + QStringLiteral(": no accessible name: ") + control;
                return true;
            });
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        QVERIFY(complete);
        QCOMPARE(visited.size(), 2 * 65);
    }
};

QTEST_MAIN(TestScreens)
#include "test_screens.moc"
