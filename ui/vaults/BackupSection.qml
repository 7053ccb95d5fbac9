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
        text: "Backup"
        font.pixelSize: 20
        font.weight: Font.DemiBold
        color: Theme.onSurface
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    SettingsEntry {
        objectName: "backupEntry"
        width: parent.width
        iconText: Icons.backup
        text: "Back up\u2026"
        subtitle: "Save all your vaults to one file. It opens only with your recovery phrase."
        onClicked: section.backupRequested()
    }
    SettingsEntry {
        objectName: "restoreEntry"
        width: parent.width
        iconText: Icons.restore
        text: "Restore from backup\u2026"
        subtitle: "Add what a backup holds to this device. Nothing here is replaced."
        onClicked: section.restoreRequested()
    }
    BackupReminderEntry {
        objectName: "backupReminderEntry"
        width: parent.width
        checked: section.reminder.enabled
        onToggled: (on) => section.reminder._setEnabled(on)
    }
}
