import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// The vaults page: "Your vaults" with the sync status, the backup reminder when it is due, and
// the grid of vault tiles ending with the add tile. The list follows the registry for as long as
// the page is shown.
Item {
    id: page

    property VaultsWorkModel viewModel
    property BackupReminderModel reminder

    signal addVaultRequested()
    signal openVaultRequested(string vaultId, string vaultName)
    signal backupRequested()

    objectName: "vaultsPage"
    Component.onCompleted: {
        page.viewModel.watchVaults()
        page.reminder.check()
    }
    Component.onDestruction: {
        if (page.viewModel)
            page.viewModel.releaseVaults()
    }

    RowLayout {
        id: header

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: Metrics.pageMargin
        spacing: 16

        Text {
            Layout.fillWidth: true
            text: qsTr("Your vaults")
            elide: Text.ElideRight
            font.pixelSize: Metrics.fontHeadline
            font.weight: Font.DemiBold
            color: Theme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        SyncStatus {
            objectName: "syncStatus"
            status: page.viewModel.syncStatus
            text: page.viewModel.syncStatusText
        }
    }

    BackupReminderBanner {
        id: reminderBanner

        objectName: "backupReminder"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.leftMargin: Metrics.pageMargin
        anchors.rightMargin: Metrics.pageMargin
        anchors.topMargin: 16
        visible: page.reminder.shown
        text: page.reminder.text
        onBackupRequested: page.backupRequested()
        onDismissed: page.reminder.dismiss()
    }

    Item {
        id: area

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: reminderBanner.visible ? reminderBanner.bottom : header.bottom
        anchors.bottom: parent.bottom
        anchors.leftMargin: Metrics.pageMargin
        anchors.rightMargin: Metrics.pageMargin
        anchors.topMargin: 20
        anchors.bottomMargin: Metrics.pageMargin

        BusyIndicator {
            objectName: "vaultsLoading"
            anchors.centerIn: parent
            visible: page.viewModel.vaultsState === VaultsWorkModel.Loading
            running: visible
            Accessible.name: qsTr("Loading your vaults")
        }
        Column {
            objectName: "vaultsError"
            anchors.centerIn: parent
            width: parent.width
            spacing: 12
            visible: page.viewModel.vaultsState === VaultsWorkModel.Failed

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 40
                text: Icons.error
                color: Theme.error
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("Unable to load your vaults.")
                font.pixelSize: Metrics.fontSubtitle
                color: Theme.onSurface
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }
        GridView {
            id: grid

            // The columns and the tile shape follow the grid's own width.
            readonly property int columns: Metrics.vaultColumns(area.width)
            readonly property real aspect: Metrics.vaultTileAspect(area.width)
            readonly property int gap: Metrics.vaultGridGap

            objectName: "vaultGrid"
            // Each cell carries one gap on its right and bottom; the last column's gap falls
            // outside the area.
            width: area.width + gap
            height: area.height
            visible: page.viewModel.vaultsState === VaultsWorkModel.Ready
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            cellWidth: width / columns
            cellHeight: (cellWidth - gap) / aspect + gap
            model: page.viewModel.vaults
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Your vaults")

            ScrollBar.vertical: ScrollBar {}

            delegate: Item {
                id: cell

                required property int index
                required property string vaultId
                required property string name
                required property bool addTile

                width: grid.cellWidth
                height: grid.cellHeight

                Loader {
                    width: parent.width - grid.gap
                    height: parent.height - grid.gap
                    sourceComponent: cell.addTile ? addTileComponent : vaultTileComponent
                }
                Component {
                    id: vaultTileComponent

                    VaultCard {
                        objectName: "vaultCard_" + cell.index
                        name: cell.name
                        onClicked: page.openVaultRequested(cell.vaultId, cell.name)
                    }
                }
                Component {
                    id: addTileComponent

                    AddVaultCard {
                        objectName: "addVaultCard"
                        onClicked: page.addVaultRequested()
                    }
                }
            }
        }
    }
}
