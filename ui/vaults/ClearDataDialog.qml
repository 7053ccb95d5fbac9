import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// Confirms "Clear all local data"; only the filled button accepts, anything else refuses.
AppDialog {
    id: dialog

    objectName: "clearDataDialog"
    title: qsTr("Clear all local data?")
    width: Metrics.dialogWidth(parent, 480)
    onOpened: cancelButton.forceActiveFocus()

    contentItem: Text {
        text: qsTr("This will delete all local vaults, cards, attachments, known devices and the "
              + "current identity from this device. This action cannot be undone.")
        wrapMode: Text.Wrap
        font.pixelSize: Metrics.fontBodyLarge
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
            Layout.bottomMargin: Metrics.dialogFooterBottom
            text: qsTr("Cancel")
            onClicked: dialog.reject()
        }
        FilledButton {
            objectName: "clearDataConfirmButton"
            Layout.bottomMargin: Metrics.dialogFooterBottom
            Layout.rightMargin: Metrics.dialogPadding
            text: qsTr("Clear all data")
            fillColor: Theme.error
            labelColor: Theme.onPrimary
            onClicked: dialog.accept()
        }
    }
}
