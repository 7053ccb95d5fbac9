import QtQuick
import QtQuick.Controls
import Corvane.Features

// An icon-only button; `label` says what it does, for screen readers and the tooltip.
ToolButton {
    id: button

    property string glyph: ""
    property string label: ""
    property color iconColor: Theme.onSurface

    implicitWidth: 40
    implicitHeight: 40
    Accessible.name: label
    Accessible.onPressAction: button.clicked()
    ToolTip.visible: hovered && label !== ""
    ToolTip.text: label

    contentItem: Icon {
        text: button.glyph
        color: button.iconColor
    }
    background: Rectangle {
        radius: width / 2
        color: button.down || button.hovered ? Qt.alpha(Theme.onSurface, 0.08) : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.primary
    }
}
