import QtQuick
import Corvane.Features
import Corvane.Ui

// An attachment that cannot be shown: a file with a problem (a broken picture for a `picture`
// that does not decode) above its label, an id or a file name. An id breaks only after its
// hyphens; screen readers hear the label as it is.
Rectangle {
    id: panel

    property string label: ""
    property bool picture: false

    objectName: "attachmentError"
    implicitWidth: 180
    implicitHeight: 180
    radius: 12
    color: Theme.surfaceContainerLow
    border.width: 1
    border.color: Theme.outlineVariant
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: 12
        spacing: 12

        Item {
            objectName: "attachmentErrorIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 40

            Icon {
                anchors.centerIn: parent
                size: 40
                text: panel.picture ? Icons.brokenImage : Icons.insertDriveFile
                color: Theme.mutedText
            }
            // The problem: a small error badge on the file's corner, cut out of the tile.
            Rectangle {
                x: 22
                y: 20
                width: 22
                height: 22
                radius: 11
                visible: !panel.picture
                color: panel.color

                Icon {
                    anchors.centerIn: parent
                    size: 18
                    text: Icons.error
                    color: Theme.error
                }
            }
        }
        Text {
            objectName: "attachmentErrorLabel"
            width: parent.width
            // A zero-width space after each hyphen: a line may break there, never inside a
            // group of digits.
            text: panel.label.replace(/-/g, "-\u200b")
            color: Theme.mutedText
            font.pixelSize: Metrics.fontSupporting
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }
}
