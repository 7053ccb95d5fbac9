import QtQuick
import Corvane.Features

// An attachment that cannot be shown: its label (an id or a file name) and nothing else.
Rectangle {
    id: panel

    property string label: ""

    objectName: "attachmentError"
    implicitWidth: 180
    implicitHeight: 120
    radius: 12
    color: Theme.surfaceContainerLow
    border.width: 1
    border.color: Theme.outlineVariant
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

    Text {
        objectName: "attachmentErrorLabel"
        anchors.fill: parent
        anchors.margins: 12
        text: panel.label
        color: Theme.mutedText
        font.pixelSize: 13
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WrapAnywhere
        maximumLineCount: 2
        elide: Text.ElideRight
    }
}
