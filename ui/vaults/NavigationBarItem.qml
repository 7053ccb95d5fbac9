import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// One destination of the bottom navigation bar: the icon in a pill that fills in the primary
// container colour when selected, the label below.
AbstractButton {
    id: item

    property string outlinedIcon: ""
    property string filledIcon: ""
    property bool selected: false

    implicitHeight: Metrics.bottomBarHeight
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.PageTab
    Accessible.name: text
    Accessible.selected: selected
    Accessible.onPressAction: item.clicked()
    Keys.onReturnPressed: item.clicked()
    Keys.onEnterPressed: item.clicked()

    contentItem: Item {
        Rectangle {
            id: pill

            anchors.horizontalCenter: parent.horizontalCenter
            y: 12
            width: 64
            height: 32
            radius: 16
            color: item.selected ? Theme.primaryContainer : Qt.alpha(Theme.primaryContainer, 0)

            Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

            Icon {
                anchors.centerIn: parent
                text: item.selected ? item.filledIcon : item.outlinedIcon
                color: item.selected ? Theme.onPrimaryContainer : Theme.mutedText
            }
        }
        Text {
            anchors.top: pill.bottom
            anchors.topMargin: 4
            anchors.horizontalCenter: parent.horizontalCenter
            text: item.text
            font.pixelSize: Metrics.fontCaption
            font.weight: item.selected ? Font.DemiBold : Font.Medium
            color: item.selected ? Theme.onSurface : Theme.mutedText

            Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
        }
    }
    background: Rectangle {
        color: "transparent"
        border.width: item.visualFocus ? 2 : 0
        border.color: Theme.primary
        radius: 12
    }
}
