import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// A text button: the label in the primary colour on no background. `toolTipText`, when set,
// shows on hover (the action's key, e.g. "Save (Ctrl+S)").
Button {
    id: button

    property color labelColor: Theme.primary
    property string toolTipText: ""

    implicitHeight: 40
    flat: true
    leftPadding: 16
    rightPadding: 16
    font.weight: Font.DemiBold
    font.pixelSize: Metrics.fontBodyLarge
    font.capitalization: Font.MixedCase
    Accessible.name: text
    Accessible.onPressAction: button.clicked()
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    ToolTip.visible: hovered && toolTipText !== ""
    ToolTip.text: toolTipText
    ToolTip.delay: 600

    contentItem: Text {
        text: button.text
        font: button.font
        color: button.enabled ? button.labelColor : Theme.mutedText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: height / 2
        color: button.down || button.hovered ? Qt.alpha(Theme.primary, 0.08) : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.primary
    }
}
