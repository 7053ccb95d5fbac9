import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Corvane.Features
import Corvane.Ui

// The cards of one vault as a grid of tiles, kept up to date while the page is shown, with a
// search over their titles and texts. Leads to the add card page and a card's detail page, and
// exports the vault as plain files into a folder.
Rectangle {
    id: page

    property AppModel app
    property string vaultId: ""
    property string vaultName: ""
    readonly property bool vaultOpen: cardList.state !== CardListWorkModel.Opening
                                      && cardList.state !== CardListWorkModel.OpenFailed

    function addCard() {
        page.ApplicationWindow.window.pushPage(addCardPage, {
            app: page.app,
            vault: cardList.vault,
            vaultName: page.vaultName
        })
    }
    function openCard(row) {
        page.ApplicationWindow.window.pushPage(cardDetailPage, {
            app: page.app,
            vault: cardList.vault,
            vaultName: page.vaultName,
            card: cardList.cardAt(row)
        })
    }

    // The folder dialog's answer: an export, unless the folder holds files and the user says no.
    function exportInto(folder) {
        exportModel.exportVault(page.vaultId, folder, false)
    }

    objectName: "cardListPage"
    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: page.vaultName

    CardListWorkModel {
        id: cardList

        objectName: "cardListModel"
        app: page.app
        vaultId: page.vaultId
        filterText: topBar.searchText
    }
    TransferModel {
        id: exportModel

        objectName: "cardListTransfer"
        app: page.app
        onMessage: (text) => page.ApplicationWindow.window.showMessage(text)
        onFolderNotEmpty: (vaultId, folder) => {
            notEmptyDialog.folder = folder
            notEmptyDialog.open()
        }
    }

    BusyIndicator {
        objectName: "cardListOpening"
        anchors.centerIn: parent
        width: 32
        height: 32
        visible: cardList.state === CardListWorkModel.Opening
        running: visible
        Accessible.name: "Opening the vault"
    }
    CardListTopBar {
        id: topBar

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        visible: cardList.state !== CardListWorkModel.Opening
        title: page.vaultName
        vaultOpen: page.vaultOpen
        onBackRequested: page.ApplicationWindow.window.closePage(page)
        onAddCardRequested: page.addCard()
        onExportRequested: exportFolderDialog.open()
    }

    Item {
        id: body

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        visible: topBar.visible

        BusyIndicator {
            objectName: "cardListLoading"
            anchors.centerIn: parent
            width: 32
            height: 32
            visible: cardList.state === CardListWorkModel.Loading
            running: visible
            Accessible.name: "Loading cards"
        }
        CardListErrorView {
            objectName: "cardListError"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            visible: cardList.state === CardListWorkModel.OpenFailed
                     || cardList.state === CardListWorkModel.Failed
        }
        CardListEmptyView {
            objectName: "cardListEmpty"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            visible: cardList.state === CardListWorkModel.Empty
            onAddCardRequested: page.addCard()
        }
        CardListGrid {
            objectName: "cardGrid"
            x: cardList.sideMargin(body.width)
            width: body.width - 2 * x + gap
            height: body.height
            availableWidth: body.width
            listModel: cardList
            visible: cardList.state === CardListWorkModel.Ready
            onOpenRequested: (row) => page.openCard(row)
        }
        Column {
            objectName: "cardListNoMatches"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            spacing: 12
            visible: cardList.state === CardListWorkModel.Ready && cardList.noMatches

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 40
                text: Icons.searchOff
                color: Theme.mutedText
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "No cards match your search."
                font.pixelSize: 15
                color: Theme.mutedText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Shortcut {
        sequence: "Ctrl+N"
        enabled: page.StackView.status === StackView.Active && page.vaultOpen
        onActivated: page.addCard()
    }
    Shortcut {
        sequence: "Ctrl+F"
        enabled: page.StackView.status === StackView.Active && page.vaultOpen
        onActivated: topBar.focusSearch()
    }

    FolderDialog {
        id: exportFolderDialog

        objectName: "exportFolderDialog"
        title: "Export \u201C" + page.vaultName + "\u201D"
        currentFolder: exportModel.documentsFolder()
        onAccepted: page.exportInto(selectedFolder)
    }
    ExportNotEmptyDialog {
        id: notEmptyDialog

        property url folder

        folderPath: exportModel.displayPath(folder)
        onAccepted: exportModel.exportVault(page.vaultId, folder, true)
    }
    TransferProgressDialog {
        transfer: exportModel
    }

    Component {
        id: addCardPage

        AddCardPage {}
    }
    Component {
        id: cardDetailPage

        CardDetailPage {}
    }
}
