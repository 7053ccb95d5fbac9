import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// Confirms "Clear all local data"; only the filled button accepts, anything else refuses.
AppDialog {
    id: dialog

    objectName: "clearDataDialog"
    title: "Clear all local data?"
    width: Math.min(parent ? parent.width - 48 : 480, 480)
    onOpened: cancelButton.forceActiveFocus()

    contentItem: Text {
        text: "This will delete all local vaults, cards, attachments, known devices and the "
              + "current identity from this device. This action cannot be undone."
        wrapMode: Text.Wrap
        font.pixelSize: 15
        lineHeight: 1.2
        color: Theme.mutedText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    footer: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        FlatButton {
            id: cancelButton

            objectName: "clearDataCancelButton"
            Layout.bottomMargin: 20
            text: "Cancel"
            onClicked: dialog.reject()
        }
        FilledButton {
            objectName: "clearDataConfirmButton"
            Layout.bottomMargin: 20
            Layout.rightMargin: 24
            text: "Clear all data"
            fillColor: Theme.error
            labelColor: Theme.onPrimary
            onClicked: dialog.accept()
        }
    }
}
