import QtQuick
import Corvane.Features
import Corvane.Ui

// The 12 word fields in reading order; Enter moves on, and in the last field restores.
Grid {
    id: grid

    required property RecoveryPageModel viewModel
    readonly property real cellWidth: Metrics.recoveryCellWidth(width)

    signal submitted()

    objectName: "inputGrid"
    columns: Metrics.recoveryColumns(width)
    rowSpacing: Metrics.recoveryGridGap
    columnSpacing: Metrics.recoveryGridGap

    Repeater {
        model: grid.viewModel.wordCount

        OutlinedField {
            required property int index
            readonly property bool last: index === grid.viewModel.wordCount - 1

            objectName: "wordField" + (index + 1)
            width: grid.cellWidth
            focus: index === 0 && grid.visible
            label: String(index + 1)
            placeholderText: qsTr("Word %1").arg(index + 1)
            Accessible.name: qsTr("Word %1").arg(index + 1)
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
            EnterKey.type: last ? Qt.EnterKeyDone : Qt.EnterKeyNext
            onTextChanged: grid.viewModel.setInputWord(index, text)
            onAccepted: last ? grid.submitted() : nextItemInFocusChain().forceActiveFocus()
        }
    }
}
