import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// One settings entry: a card holding a list row with a leading icon, a title and a subtitle,
// optionally a trailing chevron. The whole card reacts to clicks.
AbstractButton {
    id: entry

    property string iconText: ""
    property color iconColor: Theme.primary
    property string subtitle: ""
    property bool chevron: true

    padding: 16
    leftPadding: 20
    rightPadding: 16
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: subtitle
    Accessible.onPressAction: entry.clicked()
    Keys.onReturnPressed: entry.clicked()
    Keys.onEnterPressed: entry.clicked()

    contentItem: RowLayout {
        spacing: 18

        Icon {
            text: entry.iconText
            color: entry.iconColor
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                Layout.fillWidth: true
                text: entry.text
                elide: Text.ElideRight
                font.pixelSize: Metrics.fontSubtitle
                font.weight: Font.Medium
                color: Theme.onSurface
            }
            Text {
                Layout.fillWidth: true
                text: entry.subtitle
                wrapMode: Text.Wrap
                font.pixelSize: Metrics.fontSupporting
                color: Theme.mutedText
            }
        }
        Icon {
            visible: entry.chevron
            text: Icons.chevronRight
            color: Theme.mutedText
        }
    }
    background: Rectangle {
        radius: 16
        color: entry.down ? Theme.surfaceContainerHigh
                          : entry.hovered ? Theme.surfaceContainer : Theme.surfaceContainerLow
        border.width: entry.visualFocus ? 2 : 0
        border.color: Theme.primary

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
    }
}
