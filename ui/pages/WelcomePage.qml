import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// The first screen of a device without identity: the product, and the two ways in.
Item {
    id: page

    property AppModel app
    // The sizes for the page's width, and the layout in use: "phone", "tablet" or "desktop".
    readonly property var sizes: Metrics.welcome(width)
    readonly property string layout: sizes.layout

    objectName: "welcomePage"

    Rectangle {
        anchors.fill: parent
        color: Theme.surface

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
    }

    Flickable {
        id: scroller

        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, body.implicitHeight + 2 * Metrics.pageMargin)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        GridLayout {
            id: body

            anchors.centerIn: parent
            width: Math.min(page.sizes.contentWidth, scroller.width - 2 * Metrics.pageMargin)
            columns: page.sizes.twoColumns ? 2 : 1
            columnSpacing: Metrics.welcomeColumnGap
            rowSpacing: Metrics.welcomeActionsGap

            WelcomeBrand {
                Layout.fillWidth: true
                logoSize: page.sizes.logo
                titleSize: page.sizes.titleSize
                taglineSize: page.sizes.taglineSize
            }
            WelcomeActions {
                Layout.fillWidth: !page.sizes.twoColumns
                Layout.preferredWidth: Metrics.welcomeActionsWidth
                Layout.alignment: Qt.AlignVCenter
                buttonHeight: page.sizes.buttonHeight

                // By URL, so that the recovery page lives in the window's context: the
                // bootstrap replaces this screen while the recovery page hands over.
                onCreateRequested: ApplicationWindow.window.pushPage(
                                       Qt.resolvedUrl("RecoveryPage.qml"),
                                       { app: page.app, mode: RecoveryPageModel.Create })
                onRestoreRequested: ApplicationWindow.window.pushPage(
                                        Qt.resolvedUrl("RecoveryPage.qml"),
                                        { app: page.app, mode: RecoveryPageModel.Restore })
            }
        }
    }
}
