/*
 * Opens the QR code dialog in a running test window and checks how its loading ends, what happens
 * when it is closed early, and which pixels it paints. A test that needs the dialog starts a
 * UiHarness, waits for the first page, installs its own interface lister and only then opens the
 * dialog through DialogOpener, because the lister supplies the addresses the payload is built
 * from. The lister is static state shared between tests, so it is reset after each one. The last
 * test needs no window and checks only the arithmetic of layoutFor().
 */
#include "common/background.h"
#include "features/settings/corvane_qr_code_dialog.h"
#include "features/settings/qr_code_item.h"
#include "tests/ui/ui_harness.h"

#include <QQmlComponent>
#include <QQuickItemGrabResult>
#include <qrencode.h>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>

#include <cmath>
#include <memory>

using namespace corvane;
using namespace corvane::test;

namespace {

// One network interface with these addresses.
CorvaneQrPayload::InterfaceLister interfaceWith(const QStringList& addresses) {
    // Built here and captured by value below, so the lister does not depend on the caller's
    // address list, which is gone by the time the dialog loads.
    QList<QHostAddress> list;
    for (const QString& address : addresses)
        list << QHostAddress(address);
    return [list] { return QList<QList<QHostAddress>>{list}; };
}

// Opens the dialog the way the workspace does: created on the window's overlay, then opened.
class DialogOpener {
public:
    // Compiles a small QML object whose open() function does the work. A failed compilation leaves
    // m_opener null, and the warning then carries the QML error.
    explicit DialogOpener(UiHarness& ui)
        : m_ui(ui)
        , m_component(&ui.engine) {
        m_component.setData("import QtQuick\n"
                            "import Corvane.Ui\n"
                            "QtObject {\n"
                            "    property Component dialog: Component { CorvaneQrCodeDialog {} }\n"
                            "    function open(overlay, app) {\n"
                            "        const created = dialog.createObject(overlay, {app: app})\n"
                            "        created.open()\n"
                            "        return created\n"
                            "    }\n"
                            "}\n",
                            QUrl(QStringLiteral("qrc:/test/QrDialogOpener.qml")));
        m_opener.reset(m_component.create());
        if (!m_opener)
            qWarning() << m_component.errorString();
    }

    // Returns the created dialog, or null when the call gave none. Callers keep it in a QPointer
    // because the dialog is destroyed after it closes.
    QObject* open() {
        QQuickItem* overlay = nullptr;
        for (QQuickItem* item : m_ui.window->contentItem()->childItems()) {
            if (item->inherits("QQuickOverlay"))
                overlay = item;
        }
        // An untyped QML function takes and returns var, so the arguments and the result have to
        // travel as QVariant.
        QVariant dialog;
        QMetaObject::invokeMethod(m_opener.get(), "open", Q_RETURN_ARG(QVariant, dialog),
                                  Q_ARG(QVariant, QVariant::fromValue(overlay)),
                                  Q_ARG(QVariant, QVariant::fromValue(m_ui.app.get())));
        return dialog.value<QObject*>();
    }

private:
    UiHarness& m_ui;
    // Declared before m_opener so that the object made from the component is destroyed before the
    // component itself.
    QQmlComponent m_component;
    std::unique_ptr<QObject> m_opener;
};

// An item that is missing or hidden gives an empty string, so comparing with a non-empty text also
// proves that the item is visible.
QString textOf(const UiHarness& ui, const QString& name) {
    QQuickItem* item = ui.visibleItem(name);
    return item ? item->property("text").toString() : QString();
}

} // namespace

// Qt Test calls a slot ending in _data first and runs the slot of the same name once for each row.
// A failed check returns from the slot at once, so resetting belongs in cleanup(), which still
// runs.
class TestQrDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareQuickUi(); }
    void cleanup() { QrCodeDialogModel::setInterfaceLister({}); }

    // Loading ends in the code of the chosen address, or in the failure and its description.
    void showsThePayloadOrTheFailure_data() {
        QTest::addColumn<bool>("identity");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        // The loopback and link-local addresses come first, so the expected address shows that
        // they are passed over and not merely that the first entry is taken.
        QTest::newRow("private address")
            << true << QStringList{"127.0.0.1", "169.254.3.4", "192.168.1.20"} << "192.168.1.20"
            << QString();
        QTest::newRow("only loopback and link-local")
            << true << QStringList{"127.0.0.1", "169.254.3.4", "::1"} << QString()
            << "Unable to generate QR code.\nNo available LAN IPv4 address was found.";
        // The address here is usable, so the error can only come from the absent runtime.
        QTest::newRow("no runtime") << false << QStringList{"192.168.1.20"} << QString()
                                    << "Unable to generate QR code.\nCorvaneRuntime has not "
                                       "been initialized.";
    }

    void showsThePayloadOrTheFailure() {
        QFETCH(bool, identity);
        QFETCH(QStringList, addresses);
        QFETCH(QString, address);
        QFETCH(QString, error);
        UiHarness ui(identity);
        ui.start();
        // The identity decides the first page: the workspace with one, the welcome page without.
        QTRY_VERIFY(ui.visibleItem(identity ? "vaultsWork" : "welcomePage"));
        QrCodeDialogModel::setInterfaceLister(interfaceWith(addresses));

        DialogOpener opener(ui);
        QPointer<QObject> dialog = opener.open();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The loading indicator disappears on success and on failure alike, so both branches below
        // may check without waiting.
        QTRY_VERIFY(!ui.visibleItem("qrLoading"));
        QCOMPARE(textOf(ui, "qrTrustNote"), "Only connect devices you trust.");
        if (error.isEmpty()) {
            // The device id differs between runs and is read from the runtime. The name holds a
            // space, which the payload has to carry as a plus sign while the label shows it
            // unchanged.
            const CorvaneDevice device = ui.app->runtime()->device();
            QVERIFY(!ui.visibleItem("qrError"));
            QCOMPARE(textOf(ui, "qrCode"),
                     QString("corvane://%1?port=39871&deviceId=%2&deviceName=Test+desktop")
                         .arg(address, device.id));
            QCOMPARE(textOf(ui, "qrDeviceName"), "Test desktop");
            QCOMPARE(device.name, "Test desktop");
        } else {
            QVERIFY(!ui.visibleItem("qrCode"));
            QVERIFY(ui.visibleItem("qrError"));
            QCOMPARE(textOf(ui, "qrErrorText"), error);
        }

        QVERIFY(ui.click("qrCloseButton"));
        // A null QPointer means the dialog was destroyed and not just hidden.
        QTRY_VERIFY(dialog.isNull());
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // A dialog closed while loading drops its result; the next one builds its own.
    void reopenedDialogBuildsAFreshPayload() {
        UiHarness ui(true);
        ui.start();
        QTRY_VERIFY(ui.visibleItem("vaultsWork"));
        // Shared ownership, since the lister may still be using the semaphore on a pool thread
        // when this function has already returned.
        const auto release = std::make_shared<QSemaphore>();
        // A failing check must not leave a pool thread waiting: the program would not end.
        auto releaseOnExit = qScopeGuard([release] { release->release(); });
        QList<QHostAddress> first{QHostAddress(QStringLiteral("192.168.1.20"))};
        // Blocks until released, which holds the first dialog in its loading state for as long as
        // the test needs.
        QrCodeDialogModel::setInterfaceLister([release, first] {
            release->acquire();
            return QList<QList<QHostAddress>>{first};
        });
        DialogOpener opener(ui);
        QPointer<QObject> closed = opener.open();
        QTRY_VERIFY(ui.visibleItem("qrLoading"));
        QVERIFY(ui.click("qrCloseButton"));
        QTRY_VERIFY(closed.isNull());

        // A different address, so the payload at the end tells which of the two listers it came
        // from.
        QrCodeDialogModel::setInterfaceLister(interfaceWith({"10.0.0.7"}));
        QPointer<QObject> dialog = opener.open();
        // The second dialog is already open when the first listing is let go, so a stale result
        // would have a dialog to land in. The guard is dismissed first, so that the semaphore is
        // released once.
        releaseOnExit.dismiss();
        release->release();
        QTRY_VERIFY(ui.visibleItem("qrCode"));
        // Lets the first listing finish, then runs the event loop briefly so that a late result
        // would be delivered before the checks.
        backgroundPool()->waitForDone();
        QTest::qWait(50);
        QVERIFY(dialog);
        QCOMPARE(ui.window->findChildren<QObject*>("qrDialog").size(), 1);
        QVERIFY(textOf(ui, "qrCode").startsWith("corvane://10.0.0.7?port=39871&deviceId="));
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // The painted code is the library's, module for module, inside the white quiet margin.
    void paintsTheModulesOfTheCode() {
        UiHarness ui(true);
        ui.start();
        QTRY_VERIFY(ui.visibleItem("vaultsWork"));
        QrCodeDialogModel::setInterfaceLister(interfaceWith({"192.168.1.20"}));
        DialogOpener opener(ui);
        QPointer<QObject> dialog = opener.open();
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTRY_VERIFY(ui.visibleItem("qrCode"));
        auto* item = qobject_cast<QrCodeItem*>(ui.visibleItem("qrCode"));
        QVERIFY(item);
        QCOMPARE(item->width(), 220.0);
        QCOMPARE(item->height(), 220.0);

        // Encodes the item's own text again as the reference: version 0 lets the library pick the
        // smallest size that fits, and the final 1 keeps upper and lower case apart.
        const QByteArray payload = item->text().toUtf8();
        const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
            QRcode_encodeString(payload.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), &QRcode_free);
        QVERIFY(code);
        QCOMPARE(item->moduleCount(), code->width);

        // The grab is asynchronous. Its result object must be kept, and its image stays null until
        // the window has rendered.
        const QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage();
        QVERIFY(grab);
        QTRY_VERIFY(!grab->image().isNull());
        const QImage image = grab->image().convertToFormat(QImage::Format_RGB32);
        // One image pixel for each unit of the item; the layout below is asked for with ratio 1 on
        // that ground.
        QCOMPARE(image.size(), QSize(220, 220));
        const auto dark = [&image](qreal x, qreal y) {
            return qGray(image.pixel(int(x), int(y))) < 128;
        };
        const QrCodeItem::ModuleLayout layout = QrCodeItem::layoutFor(220, code->width, 1);
        const qreal origin = layout.origin;
        const qreal module = layout.module;
        int differing = 0;
        for (int row = 0; row < code->width; ++row) {
            for (int column = 0; column < code->width; ++column) {
                // The library stores one byte per module, row by row, and the lowest bit says
                // whether the module is dark.
                const bool expected = code->data[row * code->width + column] & 1;
                // Samples the middle of the module. With modules of 5 pixels, column 2 is read 12
                // pixels to the right of the origin.
                if (dark(origin + (column + 0.5) * module, origin + (row + 0.5) * module) !=
                    expected)
                    ++differing;
            }
        }
        QCOMPARE(differing, 0);
        // The first pixel past the code; the last one that belongs to it is end - 1.
        const int end = int(origin + code->width * module);
        // Every run of dark pixels is a whole number of modules: no module is a pixel wider.
        const int pixels = int(module);
        for (int y = int(origin); y < end; y += pixels) {
            int run = 0;
            // Goes one step past the code, so that a run reaching the right edge is closed and
            // checked too.
            for (int x = int(origin); x <= end; ++x) {
                if (x < end && dark(x, y)) {
                    ++run;
                    continue;
                }
                // With modules of 5 pixels, seven dark ones in a row give 35 and pass; one of them
                // painted a pixel wider gives 36 and fails.
                QVERIFY2(run % pixels == 0,
                         qPrintable(QStringLiteral("run of %1 at row %2").arg(run).arg(y)));
                run = 0;
            }
        }
        for (int i = 0; i < 220; ++i) {
            // The outermost and innermost lines of the margin. Each is read as a row and as a
            // column, which covers all four sides.
            for (int edge : {0, int(origin) - 1, end, 219}) {
                QVERIFY2(!dark(i, edge) && !dark(edge, i), "the quiet margin is white");
            }
        }
        // The finder pattern's corner module touches the margin, with a sharp edge.
        QVERIFY(dark(origin, origin) && dark(end - 1, origin));
    }

    // Every module covers the same whole number of device pixels, as large as the square allows,
    // and the code sits in the middle with at least the quiet margin around it.
    void modulesSnapToDevicePixels_data() {
        QTest::addColumn<qreal>("side");
        QTest::addColumn<int>("modules");
        QTest::addColumn<qreal>("ratio");
        // Module counts of real QR codes, which start at 21 and grow in steps of 4.
        for (const int modules : {21, 25, 33, 37, 41, 57}) {
            for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0, 3.0}) {
                QTest::addRow("220 px, %d modules, x%.2f", modules, ratio)
                    << qreal(220) << modules << ratio;
            }
        }
        // Here the square itself is not a whole number of device pixels: 197 * 1.5 is 295.5.
        QTest::newRow("odd side") << qreal(197) << 29 << 1.5;
    }

    void modulesSnapToDevicePixels() {
        QFETCH(qreal, side);
        QFETCH(int, modules);
        QFETCH(qreal, ratio);
        const QrCodeItem::ModuleLayout layout = QrCodeItem::layoutFor(side, modules, ratio);
        const qreal devicePixels = layout.module * ratio;
        QVERIFY2(devicePixels >= 1, qPrintable(QString::number(devicePixels)));
        // QCOMPARE allows for floating-point error, which matters because a module size such as 4
        // / 1.75 has no exact value.
        QCOMPARE(devicePixels, std::round(devicePixels));
        QCOMPARE(layout.origin * ratio, std::round(layout.origin * ratio));
        const qreal code = modules * layout.module;
        const qreal before = layout.origin;
        const qreal after = side - layout.origin - code;
        QVERIFY(before >= QrCodeItem::quietMargin - 1e-9);
        QVERIFY(after >= QrCodeItem::quietMargin - 1e-9);
        // The origin sits on a whole device pixel, so an odd remainder cannot be split evenly. At
        // ratio 1, a code of 165 in a square of 220 leaves 55, as 27 and 28.
        QVERIFY2(std::abs(before - after) <= 1 / ratio + 1e-9, "centred");
        // One device pixel more per module would not leave the margin (give or take the
        // margin's own rounding to whole pixels).
        QVERIFY(modules * (devicePixels + 1) / ratio >
                side - 2 * QrCodeItem::quietMargin - 2 / ratio);
    }
};

// The Q_OBJECT class is declared in a .cpp file, so its moc output has to be included here.
QTEST_MAIN(TestQrDialog)
#include "test_qr_dialog.moc"
