import QtQuick
import Corvane.Features
import Corvane.Ui

// The attachments the next revision keeps from the one being edited, in order: named (the id
// until the metadata is known), without a size. Removing one leaves it out of the next
// revision; nothing is deleted.
Column {
    id: list

    required property CardDetailPageModel viewModel

    objectName: "existingAttachments"
    spacing: 8

    Repeater {
        model: list.viewModel.keptAttachments

        AttachmentItem {
            required property int index
            required property string attachmentId
            required property string label
            required property string kind

            objectName: "keptAttachment" + index
            width: list.width
            row: index
            iconObjectName: "keptAttachmentIcon"
            nameObjectName: "keptAttachmentLabel"
            sizeObjectName: "keptAttachmentSize"
            removeObjectName: "keptAttachmentRemoveButton"
            fileName: label
            iconKind: kind
            removeLabel: qsTr("Remove from this revision")
            onRemoveRequested: list.viewModel.removeKeptAttachment(attachmentId)
        }
    }
}
