import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// A file attachment: its kind's icon above its name.
AbstractButton {
    id: button

    property string name: ""
    property string kind: "file"

    objectName: "attachmentFile"
    implicitWidth: 180
    implicitHeight: 120
    padding: 12
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.onPressAction: button.clicked()
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()

    contentItem: Column {
        spacing: 8
        topPadding: 8

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Icons.forKind(button.kind)
            size: 36
            color: Theme.primary
        }
        Text {
            objectName: "attachmentFileName"
            width: parent.width
            text: button.name
            color: Theme.onSurface
            font.pixelSize: 13
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
    background: Rectangle {
        radius: 12
        color: button.down ? Theme.surfaceContainerHigh
                           : button.hovered ? Theme.surfaceContainer : Theme.surfaceContainerLow
        border.width: button.visualFocus ? 2 : 1
        border.color: button.visualFocus ? Theme.primary : Theme.outlineVariant

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
    }
}
