import QtQuick
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// The add card page's bar: back, the vault's name, and a text "Save"; both actions wait while
// a save runs.
Item {
    id: bar

    property string title: ""
    property bool saving: false
    readonly property Item saveButton: topSave

    signal backRequested()
    signal saveRequested()

    implicitHeight: 64

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 12
        spacing: 8

        IconButton {
            objectName: "addCardBackButton"
            glyph: Icons.arrowBack
            label: qsTr("Back")
            enabled: !bar.saving
            onClicked: bar.backRequested()
        }
        ElidingText {
            objectName: "addCardTitle"
            Layout.fillWidth: true
            text: bar.title
            font.pixelSize: Metrics.fontTitle
            color: Theme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        FlatButton {
            id: topSave

            objectName: "addCardTopSaveButton"
            text: qsTr("Save")
            toolTipText: qsTr("Save (Ctrl+S)")
            enabled: !bar.saving
            onClicked: bar.saveRequested()
        }
    }
}
