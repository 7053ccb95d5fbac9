import QtQuick
import Corvane.Features
import Corvane.Ui

// Create mode before the phrase exists: what it is, and the button that makes it.
Column {
    id: view

    required property RecoveryPageModel viewModel

    spacing: 16

    Icon {
        text: Icons.key
        size: 56
        color: Theme.primary
    }
    Text {
        width: parent.width
        text: qsTr("Your recovery phrase")
        font.pixelSize: Metrics.fontHeadline
        font.weight: Font.DemiBold
        color: Theme.onSurface
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        width: parent.width
        text: qsTr("Your 12-word recovery phrase is the key to your Corvane identity.")
        font.pixelSize: Metrics.fontSubtitle
        color: Theme.onSurface
        wrapMode: Text.Wrap
    }
    Text {
        width: parent.width
        text: qsTr("Write it down and keep it somewhere safe. Corvane cannot recover it for you if it is lost.")
        font.pixelSize: Metrics.fontSubtitle
        color: Theme.mutedText
        wrapMode: Text.Wrap
    }
    Item {
        width: 1
        height: 8
    }
    FilledButton {
        objectName: "generateButton"
        width: parent.width
        height: 54
        text: qsTr("Generate recovery phrase")
        busy: view.viewModel.busy
        enabled: !view.viewModel.busy
        focus: view.visible
        onClicked: view.viewModel.generateRecoveryPhrase()
    }
    Text {
        width: parent.width
        text: qsTr("Do not store your recovery phrase in a screenshot, email, or cloud service.")
        font.pixelSize: Metrics.fontCaption
        color: Theme.mutedText
        wrapMode: Text.Wrap
    }
}
