import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// The settings page: sync now, connect a device, the security center (narrow layout only; the
// wide layout has it in the sidebar) and clearing all local data; then the backup and devices
// sections.
Flickable {
    id: page

    property VaultsWorkModel model
    property DeviceTrustModel trust
    property BackupReminderModel reminder
    property bool wide: true

    signal securityCenterRequested()
    signal clearDataRequested()
    signal backupRequested()
    signal restoreRequested()

    objectName: "settingsPage"
    contentWidth: width
    contentHeight: column.height + 48
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    Component.onCompleted: {
        page.trust._showSettings()
        page.reminder._showSettings()
    }
    Component.onDestruction: {
        if (page.trust)
            page.trust._hideSettings()
    }

    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column

        x: 24
        y: 24
        width: Math.min(page.width - 48, 720)
        spacing: 12

        Text {
            bottomPadding: 8
            text: "Settings"
            font.pixelSize: 28
            font.weight: Font.DemiBold
            color: Theme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        SettingsEntry {
            objectName: "syncNowEntry"
            width: parent.width
            iconText: Icons.sync
            text: "Sync now"
            subtitle: "Synchronize your vaults with known devices."
            onClicked: page.model._syncNow()
        }
        SettingsEntry {
            objectName: "connectDeviceEntry"
            width: parent.width
            iconText: Icons.qrCodeScanner
            text: "Connect Device"
            subtitle: "Connect your devices using a QR code."
            onClicked: page.model._openSynchronization()
        }
        SettingsEntry {
            objectName: "securityCenterEntry"
            width: parent.width
            visible: !page.wide
            iconText: Icons.shield
            text: "Security Center"
            subtitle: "Learn how Corvane protects your data and understand its security limitations."
            onClicked: page.securityCenterRequested()
        }
        SettingsEntry {
            objectName: "clearDataEntry"
            width: parent.width
            iconText: Icons.deleteForever
            iconColor: Theme.error
            chevron: false
            text: "Clear all local data"
            subtitle: "Delete local vaults and reset this device"
            onClicked: page.clearDataRequested()
        }
        BackupSection {
            width: parent.width
            reminder: page.reminder
            onBackupRequested: page.backupRequested()
            onRestoreRequested: page.restoreRequested()
        }
        DevicesSection {
            width: parent.width
            trust: page.trust
        }
    }
}
