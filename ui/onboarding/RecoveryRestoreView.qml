import QtQuick
import Corvane.Features
import Corvane.Ui

// Restore mode: the 12 words of an existing phrase, and the button that restores it.
Column {
    id: view

    required property RecoveryPageModel viewModel

    spacing: 16

    Icon {
        anchors.horizontalCenter: parent.horizontalCenter
        text: Icons.restore
        size: 56
        color: Theme.primary
    }
    Text {
        width: parent.width
        text: qsTr("Restore Corvane")
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: Metrics.fontHeadline
        font.weight: Font.DemiBold
        color: Theme.onSurface
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        width: parent.width
        text: qsTr("Enter your 12-word recovery phrase to restore your Corvane identity.")
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: Metrics.fontBodyLarge
        color: Theme.mutedText
        wrapMode: Text.Wrap
    }
    Item {
        width: 1
        height: 4
    }
    RecoveryInputGrid {
        width: parent.width
        viewModel: view.viewModel
        onSubmitted: view.viewModel.restoreIdentity()
    }
    FilledButton {
        objectName: "restoreButton"
        width: parent.width
        height: 54
        text: qsTr("Restore")
        busy: view.viewModel.busy
        enabled: !view.viewModel.busy
        onClicked: view.viewModel.restoreIdentity()
    }
}
