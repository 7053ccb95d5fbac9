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
    title: qsTr("Discard changes?")
    width: Metrics.dialogWidth(parent, 420)
    focus: true

    onOpened: discardButton.forceActiveFocus()

    contentItem: Text {
        objectName: "discardChangesText"
        text: dialog.text
        font.pixelSize: Metrics.fontBodyLarge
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
            Layout.bottomMargin: Metrics.dialogFooterBottom
            text: qsTr("Cancel")
            onClicked: dialog.cancelClicked()
        }
        FilledButton {
            id: discardButton

            objectName: "discardConfirmButton"
            Layout.rightMargin: Metrics.dialogPadding
            Layout.bottomMargin: Metrics.dialogFooterBottom
            text: qsTr("Discard")
            onClicked: dialog.discardClicked()
        }
    }
}
