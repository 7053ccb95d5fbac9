import QtQuick
import Corvane.Features
import Corvane.Ui

// A device row's state: an icon and a short word, in the primary colour once verified and in
// the error colour while refused.
Row {
    id: badge

    property bool verified: false
    property bool allowed: false
    property bool refused: false
    property string text: ""

    readonly property color tint: verified ? Theme.primary : refused ? Theme.error : Theme.mutedText

    spacing: 6

    Icon {
        anchors.verticalCenter: parent.verticalCenter
        size: 18
        text: badge.verified ? Icons.verifiedUser
            : badge.allowed ? Icons.checkCircle
            : badge.refused ? Icons.block : Icons.warning
        color: badge.tint
    }
    Text {
        objectName: "deviceState"
        anchors.verticalCenter: parent.verticalCenter
        text: badge.text
        font.pixelSize: Metrics.fontSupporting
        font.weight: Font.Medium
        color: badge.tint
    }
}
