import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// Shown while a backup, restore or export takes more than a moment: the bytes so far, the time
// left once the rate tells, and Cancel. Only Cancel ends it early.
AppDialog {
    id: dialog

    property TransferModel transfer

    objectName: "transferProgressDialog"
    title: dialog.transfer ? qsTr("%1\u2026").arg(dialog.transfer.title) : ""
    width: Metrics.dialogWidth(parent, 440)
    closePolicy: Popup.NoAutoClose
    visible: dialog.transfer !== null && dialog.transfer.progressShown
    onOpened: cancelButton.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 12

        ProgressBar {
            objectName: "transferProgressBar"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: dialog.transfer ? dialog.transfer.fraction : 0
            indeterminate: !dialog.transfer || dialog.transfer.indeterminate
            Accessible.name: dialog.title
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Text {
                objectName: "transferProgressText"
                Layout.fillWidth: true
                text: dialog.transfer ? dialog.transfer.progressText : ""
                elide: Text.ElideRight
                font.pixelSize: Metrics.fontBody
                color: Theme.onSurface
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "transferTimeLeft"
                text: dialog.transfer ? dialog.transfer.timeLeftText : ""
                font.pixelSize: Metrics.fontBody
                color: Theme.mutedText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
    footer: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        FlatButton {
            id: cancelButton

            objectName: "transferCancelButton"
            Layout.bottomMargin: Metrics.dialogFooterBottom
            Layout.rightMargin: Metrics.dialogPadding
            enabled: dialog.transfer !== null && !dialog.transfer.cancelling
            text: dialog.transfer && dialog.transfer.cancelling ? qsTr("Cancelling\u2026") : qsTr("Cancel")
            onClicked: dialog.transfer.cancel()
        }
    }
}
