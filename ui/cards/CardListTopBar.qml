import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// The card list's bar: back, the vault's name, and (once the vault is open) the search field,
// "Export…" and "Add card".
Item {
    id: bar

    property string title: ""
    property bool vaultOpen: false
    readonly property string searchText: searchField.text

    signal backRequested()
    signal addCardRequested()
    signal exportRequested()

    function focusSearch() {
        searchField.forceActiveFocus()
        searchField.selectAll()
    }

    implicitHeight: 64

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 16
        spacing: 8

        IconButton {
            objectName: "cardListBackButton"
            glyph: Icons.arrowBack
            label: qsTr("Back")
            onClicked: bar.backRequested()
        }
        ElidingText {
            objectName: "cardListTitle"
            Layout.fillWidth: true
            // A short name stays whole; the search field gives way first.
            Layout.minimumWidth: Math.min(implicitWidth, 160)
            Layout.preferredWidth: implicitWidth
            text: bar.title
            maximumLineCount: 1
            font.pixelSize: Metrics.fontTitle
            color: Theme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        CardListSearchField {
            id: searchField

            Layout.fillWidth: true
            Layout.minimumWidth: 150
            Layout.maximumWidth: 360
            Layout.preferredWidth: 360
            visible: bar.vaultOpen
        }
        IconButton {
            objectName: "cardListExportButton"
            visible: bar.vaultOpen
            glyph: Icons.upload
            label: qsTr("Export\u2026")
            onClicked: bar.exportRequested()
        }
        IconButton {
            objectName: "cardListAddButton"
            visible: bar.vaultOpen
            glyph: Icons.add
            label: qsTr("Add card")
            shortcutText: "Ctrl+N"
            onClicked: bar.addCardRequested()
        }
    }
}
