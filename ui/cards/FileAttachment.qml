import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// A file attachment: its kind's icon above its name, in a tile as tall as a picture's, so that
// a row of tiles lines up.
AbstractButton {
    id: button

    property string name: ""
    property string kind: "file"

    objectName: "attachmentFile"
    implicitWidth: 180
    implicitHeight: 180
    padding: 12
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.onPressAction: button.clicked()
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    // A cut name shows whole on hover.
    ToolTip.visible: hovered && fileName.truncated
    ToolTip.text: name
    ToolTip.delay: 600

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    contentItem: Item {
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            spacing: 12

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                text: Icons.forKind(button.kind)
                size: 40
                color: Theme.primary
            }
            Text {
                id: fileName

                objectName: "attachmentFileName"
                width: parent.width
                text: button.name
                color: Theme.onSurface
                font.pixelSize: Metrics.fontSupporting
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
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
