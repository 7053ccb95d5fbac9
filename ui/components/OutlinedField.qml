import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// A single-line text field with an outlined, rounded border and its label inside the frame.
TextField {
    id: field

    property string label: ""

    implicitHeight: 52
    topPadding: label === "" ? 12 : 22
    bottomPadding: 8
    leftPadding: 14
    rightPadding: 14
    color: Theme.onSurface
    placeholderTextColor: Theme.mutedText
    selectionColor: Theme.primaryContainer
    selectedTextColor: Theme.onPrimaryContainer
    font.pixelSize: Metrics.fontBodyLarge
    Accessible.name: label !== "" ? label : placeholderText

    background: Rectangle {
        radius: 10
        color: "transparent"
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? Theme.primary : Theme.outline

        Text {
            x: 14
            y: 5
            visible: field.label !== ""
            text: field.label
            font.pixelSize: Metrics.fontFieldLabel
            color: field.activeFocus ? Theme.primary : Theme.mutedText
        }
    }
}
