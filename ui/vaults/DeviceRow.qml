import QtQuick
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// One device this device has synced with or refused: its name, when it was last seen (or where
// and when it last tried without proof), and whether it proved it holds the identity's key, was
// allowed without proof, was refused, or synced as a first-version device. A device without
// proof can be allowed, and an allowed one no longer.
Item {
    id: row

    property int index: 0
    property string name: ""
    property string lastSeenText: ""
    property bool verified: false
    property bool allowed: false
    property bool refused: false
    property string refusedText: ""
    property string stateText: ""
    // An allowance is being stored: the buttons wait.
    property bool busy: false

    signal allowRequested()
    signal disallowRequested()

    implicitHeight: content.implicitHeight + 24
    Accessible.role: Accessible.ListItem
    Accessible.name: name + ", " + stateText + ", " + details.text

    Column {
        id: content

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 20
        anchors.rightMargin: 16
        spacing: 4

        RowLayout {
            width: parent.width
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
                    id: details

                    objectName: "deviceLastSeen"
                    Layout.fillWidth: true
                    text: row.refused ? row.refusedText : row.lastSeenText
                    // The address and the time take two lines in a narrow window.
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: Metrics.fontSupporting
                    color: Theme.mutedText
                }
            }
            DeviceState {
                verified: row.verified
                allowed: row.allowed
                refused: row.refused
                text: row.stateText
            }
        }
        // Under the texts, clear of the device icon: long enough a label for a narrow window.
        FlatButton {
            objectName: (row.allowed ? "deviceDisallowButton_" : "deviceAllowButton_") + row.index
            x: 42 - leftPadding
            visible: !row.verified
            enabled: !row.busy
            text: row.allowed ? qsTr("Stop allowing") : qsTr("Allow this device without proof")
            onClicked: row.allowed ? row.disallowRequested() : row.allowRequested()
        }
    }
}
