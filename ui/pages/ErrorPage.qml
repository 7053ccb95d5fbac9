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
        contentHeight: Math.max(height, column.implicitHeight + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column

            anchors.centerIn: parent
            width: Math.min(scroller.width - 48, 640)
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
                text: "Unable to initialize Corvane.\n\n" + page.description
                font.pixelSize: 16
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 8
                spacing: 12

                FlatButton {
                    objectName: "errorQuitButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Quit"
                    onClicked: Qt.quit()
                }
                FilledButton {
                    objectName: "errorRetryButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Try again"
                    focus: true
                    onClicked: page.retryRequested()
                }
            }
        }
    }
}
