import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// One vault's tile: a folder badge at the top, the vault's name and "Vault" at the bottom.
// The whole tile opens the vault.
AbstractButton {
    id: card

    property string name: ""

    padding: 18
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.onPressAction: card.clicked()
    Keys.onReturnPressed: card.clicked()
    Keys.onEnterPressed: card.clicked()
    // A cut name shows whole on hover.
    ToolTip.visible: hovered && nameText.truncated
    ToolTip.text: name
    ToolTip.delay: 600

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    contentItem: Item {
        Rectangle {
            width: 42
            height: 42
            radius: 12
            color: Theme.primaryContainer

            Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

            Icon {
                anchors.centerIn: parent
                text: Icons.folder
                color: Theme.onPrimaryContainer
            }
        }
        Column {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            spacing: 2

            Text {
                id: nameText

                width: parent.width
                text: card.name
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Metrics.fontSubtitle
                font.weight: Font.DemiBold
                color: Theme.onSurface
            }
            Text {
                text: qsTr("Vault")
                font.pixelSize: Metrics.fontCaption
                color: Theme.mutedText
            }
        }
    }
    background: Rectangle {
        radius: 20
        color: card.down ? Theme.surfaceContainerHigh
                         : card.hovered ? Theme.surfaceContainer : Theme.surfaceContainerLow
        border.width: card.visualFocus ? 2 : 0
        border.color: Theme.primary

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
    }
}
