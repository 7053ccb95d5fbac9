import QtQuick
import QtQuick.Controls
import Corvane.Features

// A picture attachment: its thumbnail, already decoded at this size with rounded corners.
AbstractButton {
    id: button

    property string name: ""
    property alias image: picture.image

    objectName: "attachmentThumbnail"
    implicitWidth: 180
    implicitHeight: 180
    padding: 0
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.onPressAction: button.clicked()
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    contentItem: AttachmentPicture {
        id: picture

        objectName: "attachmentThumbnailPicture"
        fillMode: AttachmentPicture.Cover
    }
    background: Rectangle {
        radius: 12
        color: Theme.surfaceContainerHigh
    }

    // Hover and focus, drawn over the picture.
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: button.down ? Qt.alpha(Theme.onSurface, 0.12)
                           : button.hovered ? Qt.alpha(Theme.onSurface, 0.06) : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.primary
    }
}
