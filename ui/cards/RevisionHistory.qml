import QtQuick
import Corvane.Features
import Corvane.Ui

// All revisions of the card, highest first; clicking one shows it (or asks while editing).
Column {
    id: history

    required property CardDetailPageModel viewModel

    objectName: "revisionHistory"
    spacing: 8

    Repeater {
        id: tiles

        model: history.viewModel.history

        RevisionTile {
            required property int index
            required property var revision
            required deviceName
            required timeText
            required selected
            required divergenceText

            objectName: "revisionTile" + index
            width: history.width
            revisionNumber: revision
            onClicked: {
                history.viewModel.selectRevision(index)
                for (let row = 0; row < tiles.count; ++row)
                    tiles.itemAt(row).followSelection()
            }
        }
    }
}
