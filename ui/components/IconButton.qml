import QtQuick
import QtQuick.Controls
import Corvane.Features

// An icon-only button; `label` says what it does, for screen readers and the tooltip, which
// also names `shortcutText` when the action has a key. The hover tint is drawn in the icon's
// colour, so that it shows on any bar the button sits on.
ToolButton {
    id: button

    property string glyph: ""
    property string label: ""
    property string shortcutText: ""
    property color iconColor: Theme.onSurface
    readonly property string toolTipText: shortcutText !== "" ? qsTr("%1 (%2)").arg(label).arg(shortcutText)
                                                              : label

    implicitWidth: 40
    implicitHeight: 40
    Accessible.name: label
    Accessible.onPressAction: button.clicked()
    ToolTip.visible: hovered && toolTipText !== ""
    ToolTip.text: toolTipText
    ToolTip.delay: 600

    contentItem: Icon {
        objectName: "iconButtonGlyph"
        text: button.glyph
        color: button.iconColor
        opacity: button.enabled ? 1 : 0.38
    }
    background: Rectangle {
        radius: width / 2
        color: button.enabled && (button.down || button.hovered)
               ? Qt.alpha(button.iconColor, button.down ? 0.12 : 0.08) : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.primary
    }
}
