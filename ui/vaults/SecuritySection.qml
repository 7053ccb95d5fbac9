import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// One section of the security center: a card whose header (icon, title, subtitle) expands it
// to show its body, which can be selected and copied.
Rectangle {
    id: section

    property string icon: ""
    property string title: ""
    property string subtitle: ""
    property string body: ""
    property bool expanded: false

    implicitHeight: column.implicitHeight
    radius: 16
    color: Theme.surfaceContainerLow

    Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

    Column {
        id: column

        width: parent.width

        AbstractButton {
            id: header

            width: parent.width
            padding: 16
            leftPadding: 20
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: section.title
            Accessible.description: section.subtitle
            Accessible.onPressAction: section.expanded = !section.expanded
            Keys.onReturnPressed: section.expanded = !section.expanded
            Keys.onEnterPressed: section.expanded = !section.expanded
            onClicked: section.expanded = !section.expanded

            contentItem: RowLayout {
                spacing: 18

                Icon {
                    text: section.icon
                    color: Theme.primary
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Text {
                        Layout.fillWidth: true
                        text: section.title
                        wrapMode: Text.Wrap
                        font.pixelSize: Metrics.fontSubtitle
                        font.weight: Font.DemiBold
                        color: Theme.onSurface
                    }
                    Text {
                        Layout.fillWidth: true
                        text: section.subtitle
                        wrapMode: Text.Wrap
                        font.pixelSize: Metrics.fontSupporting
                        color: Theme.mutedText
                    }
                }
                Icon {
                    text: section.expanded ? Icons.expandLess : Icons.expandMore
                    color: Theme.mutedText
                }
            }
            background: Rectangle {
                radius: section.radius
                color: header.down || header.hovered ? Qt.alpha(Theme.onSurface, 0.05)
                                                     : Qt.alpha(Theme.onSurface, 0)
                border.width: header.visualFocus ? 2 : 0
                border.color: Theme.primary
            }
        }
        TextEdit {
            x: 20
            width: parent.width - 40
            height: visible ? implicitHeight + 20 : 0
            visible: section.expanded
            text: section.body
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: Metrics.fontBody
            color: Theme.onSurface
            selectionColor: Theme.primaryContainer
            selectedTextColor: Theme.onPrimaryContainer
            Accessible.role: Accessible.StaticText
            Accessible.name: section.title
            Accessible.description: text
        }
    }
}
