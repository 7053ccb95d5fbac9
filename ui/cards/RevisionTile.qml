import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Corvane.Features
import Corvane.Ui

// One revision in the history: a rounded panel, marked when it is the revision shown. A revision
// that another device also wrote under the same number says so. A radio button checked while its
// revision is shown: Qt gives a control the accessible role of its type whenever a screen reader
// connects, so a button with a radio button's role would read as a push button.
T.RadioButton {
    id: tile

    property var revisionNumber: 0
    property string deviceName: ""
    property string timeText: ""
    property bool selected: false
    property string divergenceText: ""

    // A click checks the tile itself, but the page decides what it shows (while editing it
    // asks first): the check returns to the revision shown.
    function followSelection() {
        checked = Qt.binding(() => tile.selected)
    }

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    checked: selected
    padding: 14
    leftPadding: 16
    rightPadding: 16
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    // Qt 6.4 does not pass the radio button's own on.
    Accessible.checkable: true
    Accessible.name: qsTr("Revision %1").arg(revisionNumber) + ", " + deviceName + ", " + timeText
                     + (divergenceText !== "" ? ", " + divergenceText : "")
    Accessible.onPressAction: tile.clicked()
    Keys.onReturnPressed: tile.clicked()
    Keys.onEnterPressed: tile.clicked()
    Keys.onSpacePressed: tile.clicked()

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    background: Rectangle {
        radius: 16
        color: tile.selected ? Theme.primaryContainer : Theme.surfaceContainerLow
        border.width: tile.visualFocus ? 2 : 0
        border.color: Theme.primary

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.onSurface
            opacity: tile.down ? 0.1 : tile.hovered ? 0.05 : 0
        }
    }
    contentItem: RowLayout {
        spacing: 16

        Icon {
            objectName: "revisionTileIcon"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 2
            text: tile.selected ? Icons.radioButtonChecked : Icons.history
            color: tile.selected ? Theme.primary : Theme.mutedText
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                Layout.fillWidth: true
                text: qsTr("Revision %1").arg(tile.revisionNumber)
                font.pixelSize: Metrics.fontBodyLarge
                font.weight: Font.Bold
                color: tile.selected ? Theme.onPrimaryContainer : Theme.onSurface
                elide: Text.ElideRight
            }
            Text {
                objectName: "revisionTileDevice"
                Layout.fillWidth: true
                text: tile.deviceName
                font.pixelSize: Metrics.fontBody
                color: tile.selected ? Theme.onPrimaryContainer : Theme.onSurface
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                Layout.fillWidth: true
                text: tile.timeText
                font.pixelSize: Metrics.fontCaption
                color: Theme.mutedText
                elide: Text.ElideRight
            }
            RowLayout {
                objectName: "revisionTileDivergence"
                Layout.fillWidth: true
                Layout.topMargin: 4
                visible: tile.divergenceText !== ""
                spacing: 6

                Icon {
                    size: 16
                    text: Icons.callSplit
                    color: Theme.primary
                }
                Text {
                    Layout.fillWidth: true
                    text: tile.divergenceText
                    font.pixelSize: Metrics.fontCaption
                    font.weight: Font.DemiBold
                    color: Theme.primary
                    elide: Text.ElideRight
                }
            }
        }
    }
}
