import QtQuick
import Corvane.Features

// The bootstrap failed: its fixed text, an empty line and the failure's description.
Rectangle {
    id: page

    property string description: ""

    objectName: "errorPage"
    color: Theme.surface

    Text {
        objectName: "errorText"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 640)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: "Unable to initialize Corvane.\n\n" + page.description
        color: Theme.onSurface
        font.pixelSize: 16
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
