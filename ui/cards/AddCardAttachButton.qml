import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// "Add attachment": an outlined, rounded button with a paper clip.
AbstractButton {
    id: button

    objectName: "addCardAddAttachmentButton"
    text: qsTr("Add attachment")
    implicitWidth: leftPadding + content.implicitWidth + rightPadding
    implicitHeight: 40
    leftPadding: 16
    rightPadding: 20
    opacity: enabled ? 1 : 0.38
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: button.clicked()
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()

    contentItem: Row {
        id: content

        spacing: 8

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            size: 20
            text: Icons.attachFile
            color: Theme.primary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            font.pixelSize: Metrics.fontBody
            font.weight: Font.DemiBold
            color: Theme.primary
        }
    }
    background: Rectangle {
        radius: height / 2
        color: button.down || button.hovered ? Qt.alpha(Theme.primary, 0.08) : Qt.alpha(Theme.primary, 0)
        border.width: button.visualFocus ? 2 : 1
        border.color: button.visualFocus ? Theme.primary : Theme.outline
    }
}
