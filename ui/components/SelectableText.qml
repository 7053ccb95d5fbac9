import QtQuick
import Corvane.Features
import Corvane.Ui

// Read-only text that can be selected and copied: with the mouse, with the keyboard (Ctrl+A,
// Ctrl+C) and through its context menu. `lineHeight` is a factor of the font's line height,
// as Text's proportional one.
TextEdit {
    id: field

    property real lineHeight: 1

    function isMenuKey(event) {
        return event.key === Qt.Key_Menu
               || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))
    }

    function openMenu(x, y) {
        menu.active = true
        menu.item.openAt(field, x, y)
    }

    readOnly: true
    selectByMouse: true
    selectByKeyboard: true
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    color: Theme.onSurface
    selectionColor: Theme.primaryContainer
    selectedTextColor: Theme.onPrimaryContainer
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Keys.onPressed: (event) => {
        if (isMenuKey(event)) {
            field.openMenu()
            event.accepted = true
        }
    }

    TextLineHeight {
        document: field.lineHeight !== 1 ? field.textDocument : null
        factor: field.lineHeight
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => {
            field.forceActiveFocus(Qt.MouseFocusReason)
            field.openMenu(point.position.x, point.position.y)
        }
    }
    // Made at its first use: a menu is many objects, and pages show several texts.
    Loader {
        id: menu

        active: false

        sourceComponent: TextContextMenu {
            target: field
        }
    }
}
