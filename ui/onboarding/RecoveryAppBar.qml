import QtQuick
import Corvane.Features
import Corvane.Ui

// A flat, transparent bar: the back control and the screen's title.
Item {
    id: bar

    property string title: ""

    signal backRequested()

    implicitHeight: 64

    IconButton {
        id: back

        objectName: "recoveryBackButton"
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        glyph: Icons.arrowBack
        label: qsTr("Back")
        onClicked: bar.backRequested()
    }
    Text {
        anchors.left: back.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: bar.title
        font.pixelSize: Metrics.fontTitle
        color: Theme.onSurface
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
