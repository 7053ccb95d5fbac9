import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// A file picked, dropped or pasted during this edit; saved with the next revision.
Rectangle {
    id: row

    property string name: ""

    signal removeRequested()

    implicitHeight: 52
    radius: 12
    color: Theme.surfaceContainerLow

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 6
        spacing: 12

        Icon {
            text: Icons.addCircle
            color: Theme.primary
        }
        Text {
            objectName: "newAttachmentName"
            Layout.fillWidth: true
            text: row.name
            font.pixelSize: 14
            color: Theme.onSurface
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        IconButton {
            objectName: "newAttachmentRemoveButton"
            glyph: Icons.close
            label: "Remove"
            iconColor: Theme.mutedText
            ToolTip.visible: false
            onClicked: row.removeRequested()
        }
    }
}
