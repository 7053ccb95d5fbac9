import QtQuick
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// An attachment the next revision keeps: its name (the id until its metadata is known) and a
// button that leaves it out of the next revision. Nothing is deleted.
Rectangle {
    id: row

    property string attachmentId: ""
    property string label: ""
    property string kind: "file"

    signal removeRequested(string attachmentId)

    implicitHeight: 52
    radius: 12
    color: Theme.surfaceContainerLow

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 6
        spacing: 12

        Icon {
            objectName: "keptAttachmentIcon"
            text: row.kind === "image" ? Icons.image : Icons.insertDriveFile
            color: Theme.mutedText
        }
        Text {
            objectName: "keptAttachmentLabel"
            Layout.fillWidth: true
            text: row.label
            font.pixelSize: 14
            color: Theme.onSurface
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        IconButton {
            objectName: "keptAttachmentRemoveButton"
            glyph: Icons.close
            label: "Remove from this revision"
            iconColor: Theme.mutedText
            onClicked: row.removeRequested(row.attachmentId)
        }
    }
}
