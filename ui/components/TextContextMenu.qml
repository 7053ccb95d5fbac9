import QtQuick
import QtQuick.Controls

// "Copy" and "Select all" for the read-only text `target` (a TextEdit).
ContextMenu {
    id: menu

    property TextEdit target

    objectName: "textContextMenu"

    MenuItem {
        objectName: "textMenuCopy"
        text: qsTr("Copy")
        Accessible.name: text
        enabled: menu.target !== null && menu.target.selectedText !== ""
        onTriggered: menu.target.copy()
    }
    MenuItem {
        objectName: "textMenuSelectAll"
        text: qsTr("Select all")
        Accessible.name: text
        onTriggered: menu.target.selectAll()
    }
}
