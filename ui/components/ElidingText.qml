import QtQuick
import QtQuick.Controls

// Text that ends in "…" when it does not fit; hovering it then shows the whole text.
Text {
    id: label

    elide: Text.ElideRight
    ToolTip.visible: truncated && hover.hovered
    ToolTip.text: text
    ToolTip.delay: 600

    HoverHandler {
        id: hover
    }
}
