import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// The top bar's search: a rounded field with a magnifier and a clear button. Esc clears a
// search; with nothing to clear it goes on to the page (back).
TextField {
    id: field

    objectName: "cardSearchField"
    implicitHeight: 44
    leftPadding: 44
    rightPadding: clearButton.visible ? 44 : 16
    topPadding: 0
    bottomPadding: 0
    verticalAlignment: TextInput.AlignVCenter
    placeholderText: qsTr("Search cards")
    placeholderTextColor: Theme.mutedText
    color: Theme.onSurface
    selectionColor: Theme.primaryContainer
    selectedTextColor: Theme.onPrimaryContainer
    font.pixelSize: Metrics.fontBodyLarge
    Accessible.role: Accessible.EditableText
    Accessible.name: qsTr("Search cards")
    Keys.onEscapePressed: (event) => {
        event.accepted = field.text !== ""
        field.clear()
    }

    background: Rectangle {
        radius: height / 2
        color: Theme.surfaceContainerHigh
        border.width: field.activeFocus ? 2 : 0
        border.color: Theme.primary

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

        Icon {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            size: 20
            text: Icons.search
            color: Theme.mutedText
        }
    }

    IconButton {
        id: clearButton

        objectName: "cardSearchClearButton"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 36
        visible: field.text !== ""
        glyph: Icons.close
        label: qsTr("Clear search")
        iconColor: Theme.mutedText
        focusPolicy: Qt.TabFocus
        onClicked: {
            field.clear()
            field.forceActiveFocus()
        }
    }
}
