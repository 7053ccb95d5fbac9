import QtQuick
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// One attachment row, wherever attachments are listed for the next save (the add page, the
// card editor's kept and new ones): its kind's icon, its name and size (when known) in a
// rounded, outlined row, and a button that takes it off the list. Its parts are named
// `partPrefix` + "Icon", "Name", "Size", "Remove" + `partSuffix` unless named one by one.
Rectangle {
    id: item

    property int row: 0
    property string partPrefix: "addCardAttachment"
    property string partSuffix: "_" + row
    property string iconObjectName: partPrefix + "Icon" + partSuffix
    property string nameObjectName: partPrefix + "Name" + partSuffix
    property string sizeObjectName: partPrefix + "Size" + partSuffix
    property string removeObjectName: partPrefix + "Remove" + partSuffix
    property string fileName: ""
    property string size: ""
    property string iconKind: "file"
    property string removeLabel: qsTr("Remove")
    property bool removable: true

    signal removeRequested()

    implicitHeight: 64
    radius: 12
    color: Theme.surfaceContainerLow
    border.width: 1
    border.color: Theme.outlineVariant
    Accessible.role: Accessible.ListItem
    Accessible.name: size !== "" ? fileName + ", " + size : fileName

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
                objectName: item.iconObjectName
                anchors.centerIn: parent
                text: Icons.forKind(item.iconKind)
                color: Theme.onPrimaryContainer
            }
        }
        Column {
            Layout.fillWidth: true
            spacing: 2

            ElidingText {
                objectName: item.nameObjectName
                width: parent.width
                text: item.fileName
                maximumLineCount: 1
                font.pixelSize: Metrics.fontBodyLarge
                color: Theme.onSurface
            }
            Text {
                objectName: item.sizeObjectName
                width: parent.width
                visible: text !== ""
                text: item.size
                font.pixelSize: Metrics.fontSupporting
                color: Theme.mutedText
            }
        }
        IconButton {
            objectName: item.removeObjectName
            glyph: Icons.close
            label: item.removeLabel
            enabled: item.removable
            onClicked: item.removeRequested()
        }
    }
}
