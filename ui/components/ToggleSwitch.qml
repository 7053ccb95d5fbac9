import QtQuick
import QtQuick.Controls
import Corvane.Features

// A switch as the screens draw it: a rounded track whose round thumb grows and moves to the end
// when on. Stock Material 2 draws its thumb white on an elevation that the software renderer
// drops, so on a light card it disappears.
Switch {
    id: control

    implicitWidth: 60
    implicitHeight: 40
    padding: 4
    focusPolicy: Qt.StrongFocus

    indicator: Rectangle {
        x: control.leftPadding
        y: (control.height - height) / 2
        width: 52
        height: 32
        radius: height / 2
        color: control.checked ? Theme.primary : Theme.surfaceContainerHigh
        border.width: control.checked ? 0 : 2
        border.color: Theme.outline

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

        // The keyboard focus ring.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: height / 2
            visible: control.visualFocus
            color: "transparent"
            border.width: 2
            border.color: Theme.primary
        }
        Rectangle {
            property real size: control.down ? 28 : control.checked ? 24 : 16

            x: control.checked ? parent.width - width - (parent.height - size) / 2
                               : (parent.height - size) / 2
            y: (parent.height - height) / 2
            width: size
            height: size
            radius: size / 2
            color: control.checked ? Theme.onPrimary : Theme.outline

            Behavior on x { NumberAnimation { duration: 120 } }
            Behavior on size { NumberAnimation { duration: 120 } }
        }
    }
    contentItem: Item {}
}
