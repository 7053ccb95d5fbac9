import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// The card's text: a filled, outlined multi-line field 12 to 24 lines high that scrolls inside
// beyond that. The paste key goes to the view-model first, which may take a picture from it.
ScrollView {
    id: field

    property AddCardPageModel viewModel
    // Where Tab and Shift+Tab leave the field for (a tab is not typed into the card).
    property Item nextItem
    property Item previousItem
    readonly property alias text: area.text

    function paste() {
        area.paste()
    }

    implicitHeight: Metrics.contentFieldLines(area.lineCount) * metrics.lineSpacing
                    + area.topPadding + area.bottomPadding
    enabled: !viewModel.saving
    clip: true

    background: Rectangle {
        radius: 12
        color: Theme.surfaceContainerLow
        border.width: area.activeFocus ? 2 : 1
        border.color: area.activeFocus ? Theme.primary : Theme.outline

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
    }

    TextArea {
        id: area

        objectName: "addCardContentField"
        focus: true
        padding: 16
        wrapMode: TextEdit.Wrap
        font.pixelSize: Metrics.fontBodyLarge
        color: enabled ? Theme.onSurface : Qt.alpha(Theme.onSurface, 0.38)
        placeholderText: qsTr("First line becomes the card title\u2026\n\nEnter the information you want to keep here.")
        placeholderTextColor: Theme.mutedText
        selectionColor: Theme.primaryContainer
        selectedTextColor: Theme.onPrimaryContainer
        background: null
        Accessible.name: qsTr("Content")
        KeyNavigation.priority: KeyNavigation.BeforeItem
        KeyNavigation.tab: field.nextItem
        KeyNavigation.backtab: field.previousItem
        Keys.onPressed: (event) => {
            if (event.matches(StandardKey.Paste)) {
                field.viewModel.paste()
                event.accepted = true
            }
        }
    }

    FontMetrics {
        id: metrics

        font: area.font
    }
}
