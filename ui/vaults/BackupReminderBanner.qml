import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// The reminder above the vault grid: one line on why, "Back up…" and a close button.
Rectangle {
    id: banner

    property string text: ""

    signal backupRequested()
    signal dismissed()

    implicitHeight: row.implicitHeight + 16
    radius: 16
    color: Theme.primaryContainer
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

    RowLayout {
        id: row

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 12

        Icon {
            text: Icons.backup
            color: Theme.onPrimaryContainer
        }
        Text {
            objectName: "backupReminderText"
            Layout.fillWidth: true
            text: banner.text
            wrapMode: Text.Wrap
            font.pixelSize: Metrics.fontBody
            color: Theme.onPrimaryContainer
        }
        FlatButton {
            objectName: "backupReminderAction"
            text: qsTr("Back up\u2026")
            labelColor: Theme.onPrimaryContainer
            onClicked: banner.backupRequested()
        }
        IconButton {
            objectName: "backupReminderDismiss"
            glyph: Icons.close
            label: qsTr("Dismiss")
            iconColor: Theme.onPrimaryContainer
            onClicked: banner.dismissed()
        }
    }
}
