import QtQuick
import Corvane.Features
import Corvane.Ui

// The generated words in reading order, two or three to a row by the grid's width.
Grid {
    id: grid

    required property RecoveryPageModel viewModel
    readonly property real cellWidth: Metrics.recoveryCellWidth(width)

    objectName: "wordGrid"
    columns: Metrics.recoveryColumns(width)
    rowSpacing: Metrics.recoveryGridGap
    columnSpacing: Metrics.recoveryGridGap
    Accessible.role: Accessible.List
    Accessible.name: qsTr("Recovery phrase")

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
