import QtQuick
import QtQuick.Controls
import Corvane.Features

// A context menu as the screens draw it: a rounded panel with an outline, which the software
// renderer shows as well (Material's elevation shadow is lost there, and white on white would
// leave no edge).
Menu {
    id: menu

    // Opens at the pointer's place on `item`, or below the item's start from the keyboard.
    function openAt(item, x, y) {
        menu.popup(item, x === undefined ? 0 : x, y === undefined ? item.height : y)
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 48
        radius: 8
        color: Theme.surfaceContainerHigh
        border.width: 1
        border.color: Theme.outlineVariant
    }
}
