import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// The scrolling grid of tiles. Its columns, gaps and margins follow `availableWidth` (the
// body's width); delegates are made only for the rows near the view and reused.
GridView {
    id: grid

    // The page's view-model: the tiles.
    property CardListWorkModel viewModel
    property real availableWidth: width
    readonly property int columns: Metrics.cardColumns(availableWidth)
    readonly property int gap: Metrics.cardGridGap(availableWidth)
    readonly property int tileWidth: Metrics.cardTileWidth(availableWidth)
    readonly property int tileHeight: Metrics.cardTileHeight(availableWidth)

    signal openRequested(int row)

    // The context menu of the tile at `row`, at (x, y) on `tile`.
    function openTileMenu(row, tile, x, y) {
        tileMenu.active = true
        tileMenu.item.row = row
        tileMenu.item.openAt(tile, x, y)
    }

    // Each cell carries one gap on its right and bottom; the last column's gap falls into the
    // side margin.
    cellWidth: tileWidth + gap
    cellHeight: tileHeight + gap
    model: grid.viewModel.tiles
    topMargin: Metrics.cardGridTopMargin
    bottomMargin: Metrics.cardGridBottomMargin - gap
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    clip: true
    Accessible.role: Accessible.List
    Accessible.name: qsTr("Cards")

    ScrollBar.vertical: ScrollBar {}

    delegate: CardTile {
        id: cardTile

        required property int index
        required title
        required preview
        required attachmentCount

        objectName: "cardTile_" + index
        width: grid.tileWidth
        height: grid.tileHeight
        onClicked: grid.openRequested(index)
        onMenuRequested: (x, y) => grid.openTileMenu(index, cardTile, x, y)
    }

    // One menu for all tiles (delegates are reused), made at its first use: a menu is many
    // objects, and the list's first frame should not wait for them.
    Loader {
        id: tileMenu

        active: false

        sourceComponent: ContextMenu {
            id: menu

            property int row: -1

            objectName: "cardTileMenu"

            MenuItem {
                objectName: "cardTileMenuOpen"
                text: qsTr("Open")
                Accessible.name: text
                onTriggered: grid.openRequested(menu.row)
            }
            MenuItem {
                objectName: "cardTileMenuCopy"
                text: qsTr("Copy text")
                Accessible.name: text
                onTriggered: grid.viewModel.copyText(menu.row)
            }
        }
    }
}
