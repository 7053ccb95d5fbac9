import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// Shown while "Sync now" runs; the user cannot dismiss it.
AppDialog {
    id: dialog

    objectName: "syncProgressDialog"
    closePolicy: Popup.NoAutoClose

    contentItem: Row {
        spacing: 20

        BusyIndicator {
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            running: dialog.visible
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Synchronizing...")
            font.pixelSize: Metrics.fontSubtitle
            color: Theme.onSurface
        }
    }
}
