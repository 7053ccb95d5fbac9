import QtQuick
import Corvane.Features
import Corvane.Ui

// The body when the vault or its cards cannot be loaded.
Column {
    spacing: 12

    Icon {
        anchors.horizontalCenter: parent.horizontalCenter
        size: 40
        text: Icons.error
        color: Theme.error
    }
    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("Unable to load cards.")
        font.pixelSize: Metrics.fontSubtitle
        color: Theme.onSurface
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
}
