import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// One card's tile: a document badge, the title, two lines of the text, and the number of
// attachments when there are any. The whole tile opens the card; a right-click or the menu key
// asks for its context menu at that place. A cut title shows whole on hover.
AbstractButton {
    id: tile

    property string title: ""
    property string preview: ""
    property int attachmentCount: 0

    signal menuRequested(real x, real y)

    padding: 16
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: preview
    Accessible.onPressAction: tile.clicked()
    Keys.onReturnPressed: tile.clicked()
    Keys.onEnterPressed: tile.clicked()
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Menu
                || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            tile.menuRequested(tile.leftPadding, tile.height / 2)
            event.accepted = true
        }
    }
    ToolTip.visible: hovered && titleText.truncated
    ToolTip.text: title
    ToolTip.delay: 600

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => tile.menuRequested(point.position.x, point.position.y)
    }

    contentItem: ColumnLayout {
        spacing: 0

        Rectangle {
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            Layout.bottomMargin: 10
            radius: 10
            color: Theme.primaryContainer

            Icon {
                anchors.centerIn: parent
                size: 20
                text: Icons.description
                color: Theme.onPrimaryContainer
            }
        }
        Text {
            id: titleText

            objectName: "cardTileTitle"
            Layout.fillWidth: true
            text: tile.title
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            font.pixelSize: Metrics.fontSubtitle
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }
        Text {
            objectName: "cardTilePreview"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 4
            text: tile.preview
            elide: Text.ElideRight
            wrapMode: Text.Wrap
            maximumLineCount: 2
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignTop
            font.pixelSize: Metrics.fontSupporting
            color: Theme.mutedText
        }
        Row {
            objectName: "cardTileAttachments"
            Layout.topMargin: 6
            visible: tile.attachmentCount > 0
            spacing: 4

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                size: 16
                text: Icons.attachFile
                color: Theme.mutedText
            }
            Text {
                objectName: "cardTileAttachmentCount"
                anchors.verticalCenter: parent.verticalCenter
                text: tile.attachmentCount
                font.pixelSize: Metrics.fontSupporting
                color: Theme.mutedText
                Accessible.name: tile.attachmentCount === 1 ? qsTr("1 attachment")
                                                            : qsTr("%1 attachments").arg(tile.attachmentCount)
            }
        }
    }
    background: Rectangle {
        radius: 20
        color: tile.down ? Theme.surfaceContainerHigh
                         : tile.hovered ? Theme.surfaceContainer : Theme.surfaceContainerLow
        border.width: tile.visualFocus ? 2 : 0
        border.color: Theme.primary
    }
}
