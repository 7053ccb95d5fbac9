import QtQuick
import Corvane.Features

// The attachment tiles of one revision, in order, in rows that wrap. A tile stays (with its
// loaded content) as long as its id stays in the list.
Flow {
    id: attachments

    property AppModel app
    property var vault
    property var attachmentIds: []

    objectName: "revisionAttachments"
    spacing: 12

    AttachmentIdListModel {
        id: idList

        ids: attachments.attachmentIds
    }

    Repeater {
        model: idList

        RevisionAttachment {
            required attachmentId

            app: attachments.app
            vault: attachments.vault
        }
    }
}
