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
    readonly property bool vaultOpen: page.viewModel.state !== CardListWorkModel.Opening
                                      && page.viewModel.state !== CardListWorkModel.OpenFailed

    function addCard() {
        page.ApplicationWindow.window.pushPage(addCardPage, {
            app: page.app,
            vault: page.viewModel.vault,
            vaultName: page.vaultName
        })
    }
    function openCard(row) {
        page.ApplicationWindow.window.pushPage(cardDetailPage, {
            app: page.app,
            vault: page.viewModel.vault,
            vaultName: page.vaultName,
            card: page.viewModel.cardAt(row)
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

    readonly property CardListWorkModel viewModel: CardListWorkModel {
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
        visible: page.viewModel.state === CardListWorkModel.Opening
        running: visible
        Accessible.name: qsTr("Opening the vault")
    }
    CardListTopBar {
        id: topBar

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        visible: page.viewModel.state !== CardListWorkModel.Opening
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
            visible: page.viewModel.state === CardListWorkModel.Loading
            running: visible
            Accessible.name: qsTr("Loading cards")
        }
        CardListErrorView {
            objectName: "cardListError"
            anchors.centerIn: parent
            width: Metrics.fitWidth(parent.width, Metrics.messageWidth)
            visible: page.viewModel.state === CardListWorkModel.OpenFailed
                     || page.viewModel.state === CardListWorkModel.Failed
        }
        CardListEmptyView {
            objectName: "cardListEmpty"
            anchors.centerIn: parent
            width: Metrics.fitWidth(parent.width, Metrics.messageWidth)
            visible: page.viewModel.state === CardListWorkModel.Empty
            onAddCardRequested: page.addCard()
        }
        CardListGrid {
            objectName: "cardGrid"
            x: Metrics.cardSideMargin(body.width)
            width: body.width - 2 * x + gap
            height: body.height
            availableWidth: body.width
            viewModel: page.viewModel
            visible: page.viewModel.state === CardListWorkModel.Ready
            onOpenRequested: (row) => page.openCard(row)
        }
        Column {
            objectName: "cardListNoMatches"
            anchors.centerIn: parent
            width: Metrics.fitWidth(parent.width, Metrics.messageWidth)
            spacing: 12
            visible: page.viewModel.state === CardListWorkModel.Ready && page.viewModel.noMatches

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
                text: qsTr("No cards match your search.")
                font.pixelSize: Metrics.fontBodyLarge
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
        title: qsTr("Export \u201C%1\u201D").arg(page.vaultName)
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
