import QtQuick
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// One picked attachment: its kind's icon, name and size in a rounded, outlined row, and a
// button that takes it off the list.
Rectangle {
    id: item

    property int row: 0
    property string fileName: ""
    property string size: ""
    property string iconKind: "file"
    property bool removable: true

    signal removeRequested()

    implicitHeight: 64
    radius: 12
    color: Theme.surfaceContainerLow
    border.width: 1
    border.color: Theme.outlineVariant
    Accessible.role: Accessible.ListItem
    Accessible.name: fileName + ", " + size

    Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        spacing: 12

        Rectangle {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 10
            color: Theme.primaryContainer

            Icon {
                objectName: "addCardAttachmentIcon_" + item.row
                anchors.centerIn: parent
                text: Icons.forKind(item.iconKind)
                color: Theme.onPrimaryContainer
            }
        }
        Column {
            Layout.fillWidth: true
            spacing: 2

            Text {
                objectName: "addCardAttachmentName_" + item.row
                width: parent.width
                text: item.fileName
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 15
                color: Theme.onSurface
            }
            Text {
                objectName: "addCardAttachmentSize_" + item.row
                width: parent.width
                text: item.size
                font.pixelSize: 13
                color: Theme.mutedText
            }
        }
        IconButton {
            objectName: "addCardAttachmentRemove_" + item.row
            glyph: Icons.close
            label: "Remove"
            enabled: item.removable
            opacity: enabled ? 1 : 0.38
            onClicked: item.removeRequested()
        }
    }
}
