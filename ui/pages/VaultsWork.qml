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
    readonly property bool wide: workModel.isWide(width)
    readonly property int page: workModel.pageFor(workModel.selectedIndex, wide)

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
        case VaultsWorkModel.Settings: return "Settings"
        case VaultsWorkModel.SecurityCenter: return "Security Center"
        case VaultsWorkModel.About: return "About"
        default: return "Vaults"
        }
    }

    VaultsWorkModel {
        id: workModel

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
                                      text, "Turn on", () => trustModel._setVerifiedOnly(true))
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
        onBackupSaved: reminderModel._dismiss()
    }

    Rectangle {
        id: sidebar

        objectName: "sidebar"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 220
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
                    font.pixelSize: 22
                    font.weight: Font.DemiBold
                    color: Theme.onSurface
                }
            }
            SidebarItem {
                objectName: "sidebarVaults"
                Layout.fillWidth: true
                text: "Vaults"
                outlinedIcon: Icons.folderOpen
                filledIcon: Icons.folder
                selected: workModel.selectedIndex === 0
                onClicked: workModel.selectedIndex = 0
            }
            SidebarItem {
                objectName: "sidebarSettings"
                Layout.fillWidth: true
                text: "Settings"
                outlinedIcon: Icons.settings
                filledIcon: Icons.settings
                selected: workModel.selectedIndex === 1
                onClicked: workModel.selectedIndex = 1
            }
            SidebarItem {
                objectName: "sidebarSecurity"
                Layout.fillWidth: true
                text: "Security Center"
                outlinedIcon: Icons.security
                filledIcon: Icons.shield
                selected: workModel.selectedIndex === 2
                onClicked: workModel.selectedIndex = 2
            }
            SidebarItem {
                objectName: "sidebarAbout"
                Layout.fillWidth: true
                text: "About"
                outlinedIcon: Icons.infoOutline
                filledIcon: Icons.info
                selected: workModel.selectedIndex === 3
                onClicked: workModel.selectedIndex = 3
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
                text: "Your\u00a0data. Your\u00a0devices. Your\u00a0control."
                wrapMode: Text.Wrap
                font.pixelSize: 12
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
        height: visible ? 80 : 0
        visible: !work.wide
        color: Theme.surfaceContainer

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

        Row {
            anchors.fill: parent

            NavigationBarItem {
                objectName: "barVaults"
                width: parent.width / 3
                height: parent.height
                text: "Vaults"
                outlinedIcon: Icons.folderOpen
                filledIcon: Icons.folder
                selected: workModel.barIndexFor(workModel.selectedIndex) === 0
                onClicked: workModel.selectedIndex = 0
            }
            NavigationBarItem {
                objectName: "barSettings"
                width: parent.width / 3
                height: parent.height
                text: "Settings"
                outlinedIcon: Icons.settings
                filledIcon: Icons.settings
                selected: workModel.barIndexFor(workModel.selectedIndex) === 1
                onClicked: workModel.selectedIndex = 1
            }
            NavigationBarItem {
                objectName: "barAbout"
                width: parent.width / 3
                height: parent.height
                text: "About"
                outlinedIcon: Icons.infoOutline
                filledIcon: Icons.info
                selected: workModel.barIndexFor(workModel.selectedIndex) === 2
                onClicked: workModel.selectedIndex = 2
            }
        }
    }

    Component {
        id: vaultsPage

        VaultsPage {
            model: workModel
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
            model: workModel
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
            model: workModel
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

        model: workModel
    }
    SyncProgressDialog {
        visible: workModel.syncing
    }
    ClearDataDialog {
        id: clearDataDialog

        onAccepted: workModel._resetLocalData()
    }
    TransferProgressDialog {
        transfer: transferModel
    }
    FileDialog {
        id: backupDialog

        objectName: "backupFileDialog"
        title: "Back up"
        fileMode: FileDialog.SaveFile
        nameFilters: ["Corvane backups (*.corvanebackup)"]
        defaultSuffix: "corvanebackup"
        onAccepted: transferModel.backUp(selectedFile)
    }
    FileDialog {
        id: restoreDialog

        objectName: "restoreFileDialog"
        title: "Restore from backup"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Corvane backups (*.corvanebackup)", "All files (*)"]
        currentFolder: transferModel.documentsFolder()
        onAccepted: transferModel.restore(selectedFile)
    }
}
