import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// The first screen of a device without identity: the product, and the two ways in.
Item {
    id: page

    property AppModel app
    // The layout in use: "phone", "tablet" or "desktop".
    readonly property string layout: sizes.layout

    objectName: "welcomePage"

    WelcomeLayout {
        id: sizes

        availableWidth: page.width
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.surface

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
    }

    Flickable {
        id: scroller

        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, body.implicitHeight + 2 * 24)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        GridLayout {
            id: body

            anchors.centerIn: parent
            width: Math.min(sizes.contentWidth, scroller.width - 2 * 24)
            columns: sizes.twoColumns ? 2 : 1
            columnSpacing: sizes.columnGap
            rowSpacing: sizes.actionsGap

            WelcomeBrand {
                Layout.fillWidth: true
                logoSize: sizes.logo
                titleSize: sizes.titleSize
                taglineSize: sizes.taglineSize
            }
            WelcomeActions {
                Layout.fillWidth: !sizes.twoColumns
                Layout.preferredWidth: sizes.actionsWidth
                Layout.alignment: Qt.AlignVCenter
                buttonHeight: sizes.buttonHeight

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
