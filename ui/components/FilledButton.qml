import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// The primary action: filled in the primary colour, rounded, semi-bold label. With `busy` it
// shows a small spinner instead of its label.
Button {
    id: button

    property bool busy: false
    property color fillColor: Theme.primary
    property color labelColor: Theme.onPrimary

    implicitHeight: 48
    // Material's insets would draw the fill smaller than the height a screen gives the button.
    topInset: 0
    bottomInset: 0
    leftPadding: 24
    rightPadding: 24
    font.weight: Font.DemiBold
    font.pixelSize: Metrics.fontBodyLarge
    font.capitalization: Font.MixedCase
    Accessible.name: text
    Accessible.onPressAction: button.clicked()
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()

    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight

        Text {
            id: label

            anchors.centerIn: parent
            visible: !button.busy
            text: button.text
            font: button.font
            color: button.enabled ? button.labelColor : Theme.mutedText
            elide: Text.ElideRight
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: button.busy
            running: button.busy
            width: 24
            height: 24
        }
    }
    background: Rectangle {
        radius: height / 2
        color: button.enabled ? button.fillColor : Theme.surfaceContainerHigh
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.onSurface

        Behavior on color { ColorAnimation { duration: 200 } }

        // Hover and press: a layer of the label's colour over the fill.
        Rectangle {
            objectName: "filledButtonStateLayer"
            anchors.fill: parent
            radius: parent.radius
            color: button.labelColor
            opacity: !button.enabled ? 0 : button.down ? 0.12 : button.hovered ? 0.08 : 0
        }
    }
}
