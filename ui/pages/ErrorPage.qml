import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// The bootstrap failed: an icon, its fixed text, an empty line and the failure's description
// (selectable, for a report), then "Try again" and "Quit".
Rectangle {
    id: page

    property string description: ""

    signal retryRequested()

    objectName: "errorPage"
    color: Theme.surface

    Flickable {
        id: scroller

        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 2 * Metrics.pageMargin)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column

            anchors.centerIn: parent
            width: Metrics.fitWidth(scroller.width, 640)
            spacing: 16

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 72
                height: 72
                radius: 20
                color: Theme.errorContainer

                Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

                Icon {
                    anchors.centerIn: parent
                    size: 36
                    text: Icons.error
                    color: Theme.onErrorContainer
                }
            }
            SelectableText {
                objectName: "errorText"
                width: parent.width
                horizontalAlignment: TextEdit.AlignHCenter
                text: qsTr("Unable to initialize Corvane.\n\n%1").arg(page.description)
                font.pixelSize: Metrics.fontSubtitle
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 8
                spacing: 12

                FlatButton {
                    objectName: "errorQuitButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Quit")
                    onClicked: Qt.quit()
                }
                FilledButton {
                    objectName: "errorRetryButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Try again")
                    focus: true
                    onClicked: page.retryRequested()
                }
            }
        }
    }
}
