import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvane.Features
import Corvane.Ui

// "Save card" with a check mark; while a save runs, a small spinner and "Saving…", disabled.
FilledButton {
    id: button

    property bool saving: false

    objectName: "addCardSaveButton"
    text: saving ? qsTr("Saving\u2026") : qsTr("Save card")
    enabled: !saving

    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight

        Row {
            id: content

            anchors.centerIn: parent
            spacing: 8

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: !button.saving
                size: 20
                text: Icons.check
                color: button.enabled ? button.labelColor : Theme.mutedText
            }
            BusyIndicator {
                objectName: "addCardSavingIndicator"
                anchors.verticalCenter: parent.verticalCenter
                visible: button.saving
                running: button.saving
                width: 20
                height: 20
                padding: 0
                // On the disabled fill, where the accent would vanish.
                Material.accent: Theme.onSurface
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font: button.font
                color: button.enabled ? button.labelColor : Theme.mutedText
            }
        }
    }
}
