import QtQuick
import Corvane.Features

// The generated words in reading order, two or three to a row by the grid's width.
Grid {
    id: grid

    required property RecoveryPageModel viewModel
    readonly property real cellWidth: viewModel.cellWidth(width)

    objectName: "wordGrid"
    columns: viewModel.gridColumns(width)
    rowSpacing: 10
    columnSpacing: 10
    Accessible.role: Accessible.List
    Accessible.name: "Recovery phrase"

    Repeater {
        model: grid.viewModel.words

        RecoveryWordCell {
            required property int index
            required property string modelData

            width: grid.cellWidth
            position: index
            word: modelData
        }
    }
}
