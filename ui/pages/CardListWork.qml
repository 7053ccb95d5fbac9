import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// A vault's cards (being built): the vault's name in an app bar with a back control.
Rectangle {
    id: page

    property AppModel app
    property string vaultId: ""
    property string vaultName: ""

    objectName: "cardListPage"
    color: Theme.surface

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 8
        anchors.rightMargin: 24
        height: 64
        spacing: 8

        IconButton {
            objectName: "cardListBackButton"
            glyph: Icons.arrowBack
            label: "Back"
            onClicked: page.ApplicationWindow.window.popToFirst()
        }
        Text {
            objectName: "cardListTitle"
            Layout.fillWidth: true
            text: page.vaultName
            elide: Text.ElideRight
            font.pixelSize: 22
            color: Theme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }
}
