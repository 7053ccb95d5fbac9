import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// The settings page's backup: writing one backup file, merging one back, and the reminder.
Column {
    id: section

    property BackupReminderModel reminder

    signal backupRequested()
    signal restoreRequested()

    objectName: "backupSection"
    spacing: 12

    Text {
        topPadding: 20
        text: qsTr("Backup")
        font.pixelSize: Metrics.fontSectionTitle
        font.weight: Font.DemiBold
        color: Theme.onSurface
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    SettingsEntry {
        objectName: "backupEntry"
        width: parent.width
        iconText: Icons.backup
        text: qsTr("Back up\u2026")
        subtitle: qsTr("Save all your vaults to one file. It opens only with your recovery phrase.")
        onClicked: section.backupRequested()
    }
    SettingsEntry {
        objectName: "restoreEntry"
        width: parent.width
        iconText: Icons.restore
        text: qsTr("Restore from backup\u2026")
        subtitle: qsTr("Add what a backup holds to this device. Nothing here is replaced.")
        onClicked: section.restoreRequested()
    }
    BackupReminderEntry {
        objectName: "backupReminderEntry"
        width: parent.width
        checked: section.reminder.enabled
        onToggled: (on) => section.reminder.setEnabled(on)
    }
}
