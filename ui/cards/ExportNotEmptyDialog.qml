import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// Asks before an export writes into a folder that already holds files; only "Export" accepts.
AppDialog {
    id: dialog

    property string folderPath: ""

    objectName: "exportNotEmptyDialog"
    title: qsTr("Export into a folder that is not empty?")
    width: Metrics.dialogWidth(parent, 480)
    onOpened: cancelButton.forceActiveFocus()

    contentItem: Text {
        text: qsTr("\u201C%1\u201D already holds files. The export adds its "
              + "files beside them and replaces none.").arg(dialog.folderPath)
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

            objectName: "exportNotEmptyCancelButton"
            Layout.bottomMargin: Metrics.dialogFooterBottom
            text: qsTr("Cancel")
            onClicked: dialog.reject()
        }
        FilledButton {
            objectName: "exportNotEmptyConfirmButton"
            Layout.bottomMargin: Metrics.dialogFooterBottom
            Layout.rightMargin: Metrics.dialogPadding
            text: qsTr("Export")
            onClicked: dialog.accept()
        }
    }
}
