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

    property VaultsWorkModel model
    property BackupReminderModel reminder

    signal addVaultRequested()
    signal openVaultRequested(string vaultId, string vaultName)
    signal backupRequested()

    objectName: "vaultsPage"
    Component.onCompleted: {
        page.model._watchVaults()
        page.reminder._check()
    }
    Component.onDestruction: {
        if (page.model)
            page.model._releaseVaults()
    }

    RowLayout {
        id: header

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 24
        spacing: 16

        Text {
            Layout.fillWidth: true
            text: "Your vaults"
            elide: Text.ElideRight
            font.pixelSize: 28
            font.weight: Font.DemiBold
            color: Theme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        SyncStatus {
            objectName: "syncStatus"
            status: page.model.syncStatus
            text: page.model.syncStatusText
        }
    }

    BackupReminderBanner {
        id: reminderBanner

        objectName: "backupReminder"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 16
        visible: page.reminder.shown
        text: page.reminder.text
        onBackupRequested: page.backupRequested()
        onDismissed: page.reminder._dismiss()
    }

    Item {
        id: area

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: reminderBanner.visible ? reminderBanner.bottom : header.bottom
        anchors.bottom: parent.bottom
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 20
        anchors.bottomMargin: 24

        BusyIndicator {
            objectName: "vaultsLoading"
            anchors.centerIn: parent
            visible: page.model.vaultsState === VaultsWorkModel.Loading
            running: visible
            Accessible.name: "Loading your vaults"
        }
        Column {
            objectName: "vaultsError"
            anchors.centerIn: parent
            width: parent.width
            spacing: 12
            visible: page.model.vaultsState === VaultsWorkModel.Failed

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
                text: "Unable to load your vaults."
                font.pixelSize: 16
                color: Theme.onSurface
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }
        GridView {
            id: grid

            // The columns and the tile shape follow the grid's own width.
            readonly property int columns: page.model.gridColumns(area.width)
            readonly property real aspect: page.model.tileAspect(area.width)
            readonly property int gap: 18

            objectName: "vaultGrid"
            // Each cell carries one gap on its right and bottom; the last column's gap falls
            // outside the area.
            width: area.width + gap
            height: area.height
            visible: page.model.vaultsState === VaultsWorkModel.Ready
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            cellWidth: width / columns
            cellHeight: (cellWidth - gap) / aspect + gap
            model: page.model.vaults
            Accessible.role: Accessible.List
            Accessible.name: "Your vaults"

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
