import QtQuick
import Corvane.Features
import Corvane.Ui

// One word of the phrase with its one-based position, in an outlined rounded box.
Rectangle {
    id: cell

    property int position: 0
    property string word: ""

    implicitHeight: 48
    radius: 12
    color: Theme.surfaceContainerLow
    border.width: 1
    border.color: Theme.outlineVariant
    Accessible.role: Accessible.ListItem
    Accessible.name: (position + 1) + " " + word

    Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

    Text {
        id: number

        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 24
        text: String(cell.position + 1)
        font.pixelSize: Metrics.fontCaption
        color: Theme.mutedText
    }
    Text {
        anchors.left: number.right
        anchors.leftMargin: 6
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: cell.word
        font.pixelSize: Metrics.fontSubtitle
        font.weight: Font.Medium
        color: Theme.onSurface
        elide: Text.ElideRight
    }
}
