import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// "Discard changes?" with the reason in `text`. The buttons only report; the owner closes it.
// Closing it without a button (Esc, a click outside) counts as "Cancel".
AppDialog {
    id: dialog

    property string text

    signal discardClicked()
    signal cancelClicked()

    objectName: "discardChangesDialog"
    title: "Discard changes?"
    width: Math.min(parent ? parent.width - 48 : 420, 420)
    focus: true

    onOpened: discardButton.forceActiveFocus()

    contentItem: Text {
        objectName: "discardChangesText"
        text: dialog.text
        font.pixelSize: 15
        color: Theme.onSurface
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    footer: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        FlatButton {
            objectName: "discardCancelButton"
            Layout.bottomMargin: 20
            text: "Cancel"
            onClicked: dialog.cancelClicked()
        }
        FilledButton {
            id: discardButton

            objectName: "discardConfirmButton"
            Layout.rightMargin: 24
            Layout.bottomMargin: 20
            text: "Discard"
            onClicked: dialog.discardClicked()
        }
    }
}
