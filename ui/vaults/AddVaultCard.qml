import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// The last tile of the grid: a thin rounded outline around a plus and "Add a vault".
AbstractButton {
    id: card

    text: qsTr("Add a vault")
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: card.clicked()
    Keys.onReturnPressed: card.clicked()
    Keys.onEnterPressed: card.clicked()

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    contentItem: Item {
        Column {
            anchors.centerIn: parent
            spacing: 8

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 32
                text: Icons.add
                color: Theme.primary
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: card.text
                font.pixelSize: Metrics.fontBodyLarge
                font.weight: Font.Medium
                color: Theme.onSurface
            }
        }
    }
    background: Rectangle {
        radius: 20
        color: card.down || card.hovered ? Qt.alpha(Theme.primary, 0.06) : Qt.alpha(Theme.primary, 0)
        border.width: card.visualFocus ? 2 : 1
        border.color: card.visualFocus ? Theme.primary : Theme.outlineVariant

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
    }
}
