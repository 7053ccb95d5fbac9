import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// The settings page: sync now, connect a device, the security center (narrow layout only; the
// wide layout has it in the sidebar) and clearing all local data; then the backup and devices
// sections.
Flickable {
    id: page

    property VaultsWorkModel viewModel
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
        page.trust.showSettings()
        page.reminder.showSettings()
    }
    Component.onDestruction: {
        if (page.trust)
            page.trust.hideSettings()
    }

    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column

        x: 24
        y: 24
        width: Metrics.fitWidth(page.width, 720)
        spacing: 12

        Text {
            bottomPadding: 8
            text: qsTr("Settings")
            font.pixelSize: Metrics.fontHeadline
            font.weight: Font.DemiBold
            color: Theme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        SettingsEntry {
            objectName: "syncNowEntry"
            width: parent.width
            iconText: Icons.sync
            text: qsTr("Sync now")
            subtitle: qsTr("Synchronize your vaults with known devices.")
            onClicked: page.viewModel._syncNow()
        }
        SettingsEntry {
            objectName: "connectDeviceEntry"
            width: parent.width
            iconText: Icons.qrCodeScanner
            text: qsTr("Connect Device")
            subtitle: qsTr("Connect your devices using a QR code.")
            onClicked: page.viewModel._openSynchronization()
        }
        SettingsEntry {
            objectName: "securityCenterEntry"
            width: parent.width
            visible: !page.wide
            iconText: Icons.shield
            text: qsTr("Security Center")
            subtitle: qsTr("Learn how Corvane protects your data and understand its security limitations.")
            onClicked: page.securityCenterRequested()
        }
        SettingsEntry {
            objectName: "clearDataEntry"
            width: parent.width
            iconText: Icons.deleteForever
            iconColor: Theme.error
            chevron: false
            text: qsTr("Clear all local data")
            subtitle: qsTr("Delete local vaults and reset this device")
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
