import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// Asked when a revision is clicked while editing; closing it without a button keeps editing.
AppDialog {
    id: dialog

    required property CardDetailPageModel viewModel

    objectName: "discardChangesDialog"
    title: "Discard changes?"
    width: Math.min(parent ? parent.width - 48 : 420, 420)
    visible: viewModel.confirmingDiscard
    focus: true

    onOpened: discardButton.forceActiveFocus()
    onClosed: viewModel.keepEditing()

    contentItem: Text {
        objectName: "discardChangesText"
        text: "You have unsaved changes. Switching revision will discard them."
        font.pixelSize: 15
        color: Theme.onSurface
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    footer: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        FlatButton {
            objectName: "discardCancelButton"
            Layout.bottomMargin: 20
            text: "Cancel"
            onClicked: dialog.viewModel.keepEditing()
        }
        FilledButton {
            id: discardButton

            objectName: "discardConfirmButton"
            Layout.rightMargin: 24
            Layout.bottomMargin: 20
            text: "Discard"
            onClicked: dialog.viewModel.discardChanges()
        }
    }
}
