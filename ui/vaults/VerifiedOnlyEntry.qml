import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// The "Verified devices only" setting: a card like the settings entries, with a switch at its
// end. A click anywhere on the card flips the switch.
Rectangle {
    id: entry

    property bool checked: false

    signal toggled(bool on)

    implicitHeight: row.implicitHeight + 32
    radius: 16
    color: hover.hovered ? Theme.surfaceContainer : Theme.surfaceContainerLow

    Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

    HoverHandler {
        id: hover
    }
    TapHandler {
        onTapped: entry.toggled(!entry.checked)
    }

    RowLayout {
        id: row

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 20
        anchors.rightMargin: 12
        spacing: 18

        Icon {
            text: Icons.verifiedUser
            color: Theme.primary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                Layout.fillWidth: true
                text: qsTr("Verified devices only")
                elide: Text.ElideRight
                font.pixelSize: Metrics.fontSubtitle
                font.weight: Font.Medium
                color: Theme.onSurface
            }
            Text {
                Layout.fillWidth: true
                text: qsTr("Sync only with your devices that prove they hold your identity\u2019s key.")
                wrapMode: Text.Wrap
                font.pixelSize: Metrics.fontSupporting
                color: Theme.mutedText
            }
        }
        ToggleSwitch {
            objectName: "verifiedOnlySwitch"
            checked: entry.checked
            Accessible.name: qsTr("Verified devices only")
            Accessible.description: qsTr("Sync only with your devices that prove they hold your identity\u2019s key.")
            Keys.onReturnPressed: entry.toggled(!entry.checked)
            Keys.onEnterPressed: entry.toggled(!entry.checked)
            onToggled: entry.toggled(checked)
        }
    }
}
