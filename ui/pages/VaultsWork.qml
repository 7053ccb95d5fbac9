import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// The main screen of a device with an identity. From 700 wide: the sidebar, a thin line and
// the selected page; below: the page above a bottom bar with three destinations. The same
// selection can show another page after a resize (the bar has no security center).
Item {
    id: work

    property AppModel app
    readonly property bool wide: Metrics.isWide(width)
    readonly property int page: work.viewModel.pageFor(work.viewModel.selectedIndex, wide)

    // "Back up…": the save dialog, starting at today's name in the documents folder.
    function openBackupDialog() {
        backupDialog.currentFolder = transferModel.documentsFolder()
        backupDialog.selectedFile = transferModel.proposedBackupFile()
        backupDialog.open()
    }

    objectName: "vaultsWork"
    // Named after the section shown, so that a screen reader says where the user is.
    Accessible.role: Accessible.Pane
    Accessible.name: {
        switch (work.page) {
        case VaultsWorkModel.Settings: return qsTr("Settings")
        case VaultsWorkModel.SecurityCenter: return qsTr("Security Center")
        case VaultsWorkModel.About: return qsTr("About")
        default: return qsTr("Vaults")
        }
    }

    readonly property VaultsWorkModel viewModel: VaultsWorkModel {
        objectName: "vaultsWorkModel"
        app: work.app
        onMessage: (text) => work.ApplicationWindow.window.showMessage(text)
        onQrDialogRequested: qrDialogComponent.createObject(work.Overlay.overlay,
                                                            { app: work.app }).open()
    }
    // Lives as long as the workspace, so that a device syncing without proof is reported
    // whichever page shows.
    DeviceTrustModel {
        id: trustModel

        objectName: "deviceTrustModel"
        app: work.app
        onMessage: (text) => work.ApplicationWindow.window.showMessage(text)
        onUnverifiedDeviceNotice: (text) => work.ApplicationWindow.window.showMessage(
                                      text, qsTr("Turn on"), () => trustModel.setVerifiedOnly(true))
    }
    // The reminder stays until dismissed, whichever page shows meanwhile.
    BackupReminderModel {
        id: reminderModel

        objectName: "backupReminderModel"
        app: work.app
        onMessage: (text) => work.ApplicationWindow.window.showMessage(text)
    }
    // Backup and restore go on while the user moves between the workspace's pages.
    TransferModel {
        id: transferModel

        objectName: "workTransferModel"
        app: work.app
        onMessage: (text) => work.ApplicationWindow.window.showMessage(text)
        onBackupSaved: reminderModel.dismiss()
    }

    Rectangle {
        id: sidebar

        objectName: "sidebar"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: Metrics.sidebarWidth
        visible: work.wide
        color: Theme.surfaceContainerLow

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

        // The thin line on the sidebar's right edge.
        Rectangle {
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 1
            color: Theme.outlineVariant
        }
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 12
            anchors.topMargin: 24
            spacing: 4

            Row {
                Layout.leftMargin: 8
                Layout.bottomMargin: 24
                spacing: 12

                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 48
                    height: 48
                    source: "qrc:/Corvane/Ui/assets/icons/corvane_foreground.png"
                    sourceSize: Qt.size(96, 96)
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    mipmap: true
                    Accessible.ignored: true
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Corvane"
                    font.pixelSize: Metrics.fontTitle
                    font.weight: Font.DemiBold
                    color: Theme.onSurface
                }
            }
            SidebarItem {
                objectName: "sidebarVaults"
                Layout.fillWidth: true
                text: qsTr("Vaults")
                outlinedIcon: Icons.folderOpen
                filledIcon: Icons.folder
                selected: work.viewModel.selectedIndex === 0
                onClicked: work.viewModel.selectedIndex = 0
            }
            SidebarItem {
                objectName: "sidebarSettings"
                Layout.fillWidth: true
                text: qsTr("Settings")
                outlinedIcon: Icons.settings
                filledIcon: Icons.settings
                selected: work.viewModel.selectedIndex === 1
                onClicked: work.viewModel.selectedIndex = 1
            }
            SidebarItem {
                objectName: "sidebarSecurity"
                Layout.fillWidth: true
                text: qsTr("Security Center")
                outlinedIcon: Icons.security
                filledIcon: Icons.shield
                selected: work.viewModel.selectedIndex === 2
                onClicked: work.viewModel.selectedIndex = 2
            }
            SidebarItem {
                objectName: "sidebarAbout"
                Layout.fillWidth: true
                text: qsTr("About")
                outlinedIcon: Icons.infoOutline
                filledIcon: Icons.info
                selected: work.viewModel.selectedIndex === 3
                onClicked: work.viewModel.selectedIndex = 3
            }
            Item {
                Layout.fillHeight: true
            }
            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                Layout.bottomMargin: 8
                // Lines break between the sentences only: no word is left alone on a line.
                text: qsTr("Your\u00a0data. Your\u00a0devices. Your\u00a0control.")
                wrapMode: Text.Wrap
                font.pixelSize: Metrics.fontCaption
                color: Theme.mutedText
            }
        }
    }

    Loader {
        id: pageLoader

        anchors.left: work.wide ? sidebar.right : parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: work.wide ? parent.bottom : bottomBar.top
        focus: true
        sourceComponent: {
            switch (work.page) {
            case VaultsWorkModel.Settings: return settingsPage
            case VaultsWorkModel.SecurityCenter: return securityCenterPage
            case VaultsWorkModel.About: return aboutPage
            default: return vaultsPage
            }
        }
    }

    Rectangle {
        id: bottomBar

        objectName: "bottomBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: visible ? Metrics.bottomBarHeight : 0
        visible: !work.wide
        color: Theme.surfaceContainer

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

        Row {
            anchors.fill: parent

            NavigationBarItem {
                objectName: "barVaults"
                width: parent.width / 3
                height: parent.height
                text: qsTr("Vaults")
                outlinedIcon: Icons.folderOpen
                filledIcon: Icons.folder
                selected: work.viewModel.barIndex === 0
                onClicked: work.viewModel.selectedIndex = 0
            }
            NavigationBarItem {
                objectName: "barSettings"
                width: parent.width / 3
                height: parent.height
                text: qsTr("Settings")
                outlinedIcon: Icons.settings
                filledIcon: Icons.settings
                selected: work.viewModel.barIndex === 1
                onClicked: work.viewModel.selectedIndex = 1
            }
            NavigationBarItem {
                objectName: "barAbout"
                width: parent.width / 3
                height: parent.height
                text: qsTr("About")
                outlinedIcon: Icons.infoOutline
                filledIcon: Icons.info
                selected: work.viewModel.barIndex === 2
                onClicked: work.viewModel.selectedIndex = 2
            }
        }
    }

    Component {
        id: vaultsPage

        VaultsPage {
            viewModel: work.viewModel
            reminder: reminderModel
            onAddVaultRequested: addVaultDialog.open()
            onBackupRequested: work.openBackupDialog()
            onOpenVaultRequested: (vaultId, vaultName) => work.ApplicationWindow.window.pushPage(
                                      cardListPage,
                                      { app: work.app, vaultId: vaultId, vaultName: vaultName })
        }
    }
    Component {
        id: settingsPage

        SettingsPage {
            viewModel: work.viewModel
            trust: trustModel
            reminder: reminderModel
            wide: work.wide
            onSecurityCenterRequested: work.ApplicationWindow.window.pushPage(
                                           securityCenterPage, { showBack: true })
            onClearDataRequested: clearDataDialog.open()
            onBackupRequested: work.openBackupDialog()
            onRestoreRequested: restoreDialog.open()
        }
    }
    Component {
        id: securityCenterPage

        SecurityCenterPage {}
    }
    Component {
        id: aboutPage

        AboutPage {
            viewModel: work.viewModel
        }
    }
    Component {
        id: qrDialogComponent

        CorvaneQrCodeDialog {}
    }
    Component {
        id: cardListPage

        CardListWork {}
    }

    AddVaultDialog {
        id: addVaultDialog

        viewModel: work.viewModel
    }
    SyncProgressDialog {
        visible: work.viewModel.syncing
    }
    ClearDataDialog {
        id: clearDataDialog

        onAccepted: work.viewModel._resetLocalData()
    }
    TransferProgressDialog {
        transfer: transferModel
    }
    FileDialog {
        id: backupDialog

        objectName: "backupFileDialog"
        title: qsTr("Back up")
        fileMode: FileDialog.SaveFile
        nameFilters: [qsTr("Corvane backups (*.corvanebackup)")]
        defaultSuffix: "corvanebackup"
        onAccepted: transferModel.backUp(selectedFile)
    }
    FileDialog {
        id: restoreDialog

        objectName: "restoreFileDialog"
        title: qsTr("Restore from backup")
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("Corvane backups (*.corvanebackup)"), qsTr("All files (*)")]
        currentFolder: transferModel.documentsFolder()
        onAccepted: transferModel.restore(selectedFile)
    }
}
