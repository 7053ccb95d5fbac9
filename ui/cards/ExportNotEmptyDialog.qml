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
    title: "Export into a folder that is not empty?"
    width: Math.min(parent ? parent.width - 48 : 480, 480)
    onOpened: cancelButton.forceActiveFocus()

    contentItem: Text {
        text: "\u201C" + dialog.folderPath + "\u201D already holds files. The export adds its "
              + "files beside them and replaces none."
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

            objectName: "exportNotEmptyCancelButton"
            Layout.bottomMargin: 20
            text: "Cancel"
            onClicked: dialog.reject()
        }
        FilledButton {
            objectName: "exportNotEmptyConfirmButton"
            Layout.bottomMargin: 20
            Layout.rightMargin: 24
            text: "Export"
            onClicked: dialog.accept()
        }
    }
}
