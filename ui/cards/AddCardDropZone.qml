import QtQuick
import Corvane.Features
import Corvane.Ui

// Files dropped anywhere on the add card page become attachments; while files hover, an
// outline says so.
DropArea {
    id: zone

    signal filesDropped(var urls)

    objectName: "addCardDropArea"

    onEntered: (drag) => drag.accepted = drag.hasUrls
    onDropped: (drop) => {
        zone.filesDropped(drop.urls)
        drop.accept(Qt.CopyAction)
    }

    Rectangle {
        objectName: "addCardDropHint"
        anchors.fill: parent
        anchors.margins: 8
        visible: zone.containsDrag
        radius: 20
        color: Qt.alpha(Theme.primaryContainer, 0.85)
        border.width: 2
        border.color: Theme.primary

        Column {
            anchors.centerIn: parent
            spacing: 8

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 40
                text: Icons.attachFile
                color: Theme.onPrimaryContainer
            }
            Text {
                text: qsTr("Drop files to attach them")
                font.pixelSize: Metrics.fontLead
                font.weight: Font.DemiBold
                color: Theme.onPrimaryContainer
            }
        }
    }
}
