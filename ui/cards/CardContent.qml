import QtQuick
import Corvane.Features
import Corvane.Ui

// The shown revision read-only: its title, the text below the title line, its attachments.
Column {
    id: content

    required property CardDetailPageModel viewModel
    property AppModel app
    property var vault

    objectName: "cardContent"
    spacing: 16

    // Both read-only, selectable and copied by key or context menu.
    SelectableText {
        objectName: "cardContentTitle"
        width: content.width
        text: content.viewModel.title
        font.pixelSize: Metrics.fontHeadline
        font.weight: Font.Bold
        Accessible.role: Accessible.Heading
    }
    SelectableText {
        objectName: "cardContentBody"
        width: content.width
        visible: text !== ""
        text: content.viewModel.bodyText
        font.pixelSize: Metrics.fontSubtitle
        lineHeight: 1.5
    }
    Column {
        objectName: "cardContentAttachments"
        width: content.width
        visible: content.viewModel.attachmentIds.length > 0
        spacing: 12
        topPadding: 8

        Text {
            text: qsTr("Attachments")
            font.pixelSize: Metrics.fontHeading
            font.weight: Font.DemiBold
            color: Theme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        RevisionAttachments {
            objectName: "cardContentAttachmentTiles"
            width: parent.width
            app: content.app
            vault: content.vault
            attachmentIds: content.viewModel.attachmentIds
        }
    }
}
