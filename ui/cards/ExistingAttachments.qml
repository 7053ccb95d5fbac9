import QtQuick
import Corvane.Features
import Corvane.Ui

// The attachments the next revision keeps from the one being edited, in order.
Column {
    id: list

    required property CardDetailPageModel viewModel

    objectName: "existingAttachments"
    spacing: 8

    Repeater {
        model: list.viewModel.keptAttachments

        EditableExistingAttachment {
            required property int index
            required attachmentId
            required label
            required kind

            objectName: "keptAttachment" + index
            width: list.width
            onRemoveRequested: (id) => list.viewModel.removeKeptAttachment(id)
        }
    }
}
