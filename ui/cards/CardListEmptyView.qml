import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// The body of a vault without cards: a document badge, a heading, a line, and the button that
// adds the first card.
Column {
    id: view

    signal addCardRequested()

    spacing: 12

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 72
        height: 72
        radius: 20
        color: Theme.primaryContainer

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

        Icon {
            anchors.centerIn: parent
            size: 36
            text: Icons.description
            color: Theme.onPrimaryContainer
        }
    }
    Item {
        width: 1
        height: 4
    }
    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("No cards yet")
        font.pixelSize: Metrics.fontTitle
        font.weight: Font.DemiBold
        color: Theme.onSurface
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("Keep your important information here.")
        font.pixelSize: Metrics.fontBodyLarge
        color: Theme.mutedText
    }
    Item {
        width: 1
        height: 12
    }
    FilledButton {
        id: addButton

        objectName: "cardListEmptyAddButton"
        anchors.horizontalCenter: parent.horizontalCenter
        leftPadding: 20
        text: qsTr("Add your first card")
        onClicked: view.addCardRequested()

        contentItem: Row {
            spacing: 8

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                size: 20
                text: Icons.add
                color: addButton.labelColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: addButton.text
                font: addButton.font
                color: addButton.labelColor
            }
        }
    }
}
