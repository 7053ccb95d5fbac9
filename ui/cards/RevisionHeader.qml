import QtQuick
import Corvane.Features

// Which revision is shown: its number, the device that wrote it, and when.
Column {
    id: header

    property var revisionNumber: 0
    property string deviceName: ""
    property string timeText: ""

    objectName: "revisionHeader"
    spacing: 2

    Text {
        objectName: "revisionHeaderNumber"
        width: header.width
        text: "Revision " + header.revisionNumber
        font.pixelSize: 15
        font.weight: Font.Bold
        color: Theme.primary
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        objectName: "revisionHeaderDevice"
        width: header.width
        text: header.deviceName
        font.pixelSize: 14
        color: Theme.onSurface
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        objectName: "revisionHeaderTime"
        width: header.width
        text: header.timeText
        font.pixelSize: 12
        color: Theme.mutedText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
