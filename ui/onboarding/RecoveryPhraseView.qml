import QtQuick
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// Create mode once the phrase exists: the words to write down, and the way on.
Column {
    id: view

    required property RecoveryPageModel viewModel

    spacing: 16

    Text {
        width: parent.width
        text: qsTr("Write these words down")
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
        text: qsTr("Keep them in the same order. You will need all 12 words to restore your Corvane identity.")
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: Metrics.fontBodyLarge
        color: Theme.mutedText
        wrapMode: Text.Wrap
    }
    Item {
        width: 1
        height: 4
    }
    RecoveryWordGrid {
        width: parent.width
        viewModel: view.viewModel
    }
    Rectangle {
        width: parent.width
        height: warning.implicitHeight + 2 * 14
        radius: 12
        color: Theme.errorContainer

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

        RowLayout {
            id: warning

            anchors.fill: parent
            anchors.margins: 14
            spacing: 12

            Icon {
                Layout.alignment: Qt.AlignTop
                text: Icons.warning
                color: Theme.onErrorContainer
            }
            Text {
                Layout.fillWidth: true
                text: qsTr("Anyone who has these 12 words can restore your Corvane identity.")
                font.pixelSize: Metrics.fontBody
                color: Theme.onErrorContainer
                wrapMode: Text.Wrap
            }
        }
    }
    FilledButton {
        objectName: "writtenDownButton"
        width: parent.width
        height: 54
        text: qsTr("I've written it down")
        enabled: !view.viewModel.busy
        focus: view.visible
        onClicked: view.viewModel.showSaveConfirmation()
    }
}
