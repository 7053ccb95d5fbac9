import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// One sidebar entry: the outlined icon and regular text, or, when selected, the filled icon,
// semi-bold text and a rounded background in the primary container colour. The whole width
// reacts to clicks.
AbstractButton {
    id: item

    property string outlinedIcon: ""
    property string filledIcon: ""
    property bool selected: false

    implicitHeight: 48
    leftPadding: 16
    rightPadding: 12
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.PageTab
    Accessible.name: text
    Accessible.selected: selected
    Accessible.onPressAction: item.clicked()
    Keys.onReturnPressed: item.clicked()
    Keys.onEnterPressed: item.clicked()

    contentItem: Row {
        spacing: 12

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            text: item.selected ? item.filledIcon : item.outlinedIcon
            color: item.selected ? Theme.onPrimaryContainer : Theme.mutedText
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            font.pixelSize: Metrics.fontBodyLarge
            font.weight: item.selected ? Font.DemiBold : Font.Normal
            color: item.selected ? Theme.onPrimaryContainer : Theme.onSurface

            Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
        }
    }
    background: Rectangle {
        radius: 14
        color: item.selected ? Theme.primaryContainer
                             : item.down || item.hovered ? Qt.alpha(Theme.onSurface, 0.06)
                                                         : Qt.alpha(Theme.primaryContainer, 0)
        border.width: item.visualFocus ? 2 : 0
        border.color: Theme.primary

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
    }
}
