import QtQuick
import Corvane.Features
import Corvane.Ui

// The header's sync status: an icon and a text in the muted colour. While a peer sync runs
// the arrows turn.
Row {
    id: indicator

    property int status: VaultsWorkModel.Idle
    property string text: ""

    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Item {
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20

        Icon {
            size: 20
            visible: indicator.status !== VaultsWorkModel.Syncing
            text: indicator.status === VaultsWorkModel.Synced ? Icons.checkCircle : Icons.cloudOff
            color: Theme.mutedText
        }
        Icon {
            size: 20
            visible: indicator.status === VaultsWorkModel.Syncing
            text: Icons.sync
            color: Theme.mutedText

            RotationAnimation on rotation {
                running: indicator.status === VaultsWorkModel.Syncing
                from: 360
                to: 0
                duration: 1200
                loops: Animation.Infinite
            }
        }
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: indicator.text
        font.pixelSize: Metrics.fontBody
        color: Theme.mutedText
    }
}
