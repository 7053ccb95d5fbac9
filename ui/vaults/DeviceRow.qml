import QtQuick
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// One device this device has synced with: its name, when it was last seen, and whether it
// proved it holds the identity's key ("Verified") or could not ("First version").
Item {
    id: row

    property string name: ""
    property string lastSeenText: ""
    property bool verified: false
    property string stateText: ""

    implicitHeight: layout.implicitHeight + 24
    Accessible.role: Accessible.ListItem
    Accessible.name: name + ", " + stateText + ", " + lastSeenText

    RowLayout {
        id: layout

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 20
        anchors.rightMargin: 16
        spacing: 18

        Icon {
            text: Icons.devices
            color: Theme.mutedText
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                objectName: "deviceName"
                Layout.fillWidth: true
                text: row.name
                elide: Text.ElideRight
                font.pixelSize: Metrics.fontSubtitle
                font.weight: Font.Medium
                color: Theme.onSurface
            }
            Text {
                objectName: "deviceLastSeen"
                Layout.fillWidth: true
                text: row.lastSeenText
                elide: Text.ElideRight
                font.pixelSize: Metrics.fontSupporting
                color: Theme.mutedText
            }
        }
        Row {
            spacing: 6

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                size: 18
                text: row.verified ? Icons.verifiedUser : Icons.warning
                color: row.verified ? Theme.primary : Theme.mutedText
            }
            Text {
                objectName: "deviceState"
                anchors.verticalCenter: parent.verticalCenter
                text: row.stateText
                font.pixelSize: Metrics.fontSupporting
                font.weight: Font.Medium
                color: row.verified ? Theme.primary : Theme.mutedText
            }
        }
    }
}
