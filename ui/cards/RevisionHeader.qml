import QtQuick
import Corvane.Features
import Corvane.Ui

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
        text: qsTr("Revision %1").arg(header.revisionNumber)
        font.pixelSize: Metrics.fontBodyLarge
        font.weight: Font.Bold
        color: Theme.primary
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        objectName: "revisionHeaderDevice"
        width: header.width
        text: header.deviceName
        font.pixelSize: Metrics.fontBody
        color: Theme.onSurface
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        objectName: "revisionHeaderTime"
        width: header.width
        text: header.timeText
        font.pixelSize: Metrics.fontCaption
        color: Theme.mutedText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
