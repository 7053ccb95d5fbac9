import QtQuick
import Corvane.Features
import Corvane.Ui

// The 12 word fields in reading order; Enter moves on, and in the last field restores.
Grid {
    id: grid

    required property RecoveryPageModel viewModel
    readonly property real cellWidth: viewModel.cellWidth(width)

    signal submitted()

    objectName: "inputGrid"
    columns: viewModel.gridColumns(width)
    rowSpacing: 10
    columnSpacing: 10

    Repeater {
        model: grid.viewModel.wordCount

        OutlinedField {
            required property int index
            readonly property bool last: index === grid.viewModel.wordCount - 1

            objectName: "wordField" + (index + 1)
            width: grid.cellWidth
            focus: index === 0 && grid.visible
            label: String(index + 1)
            placeholderText: "Word " + (index + 1)
            Accessible.name: "Word " + (index + 1)
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
            EnterKey.type: last ? Qt.EnterKeyDone : Qt.EnterKeyNext
            onTextChanged: grid.viewModel.setInputWord(index, text)
            onAccepted: last ? grid.submitted() : nextItemInFocusChain().forceActiveFocus()
        }
    }
}
