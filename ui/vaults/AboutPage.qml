import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// The about page: the logo, the tagline, the website card and the application's version.
Flickable {
    id: page

    property VaultsWorkModel viewModel

    objectName: "aboutPage"
    contentWidth: width
    contentHeight: column.height + 64
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column

        width: Metrics.fitWidth(page.width, 520)
        x: (page.width - width) / 2
        y: 32
        spacing: 12

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96
            height: 96
            source: "qrc:/Corvane/Ui/assets/icons/corvane_foreground.png"
            sourceSize: Qt.size(192, 192)
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
            Accessible.ignored: true
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Corvane"
            font.pixelSize: Metrics.fontHeadline
            font.weight: Font.DemiBold
            color: Theme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Your data. Your devices. Your control.")
            font.pixelSize: Metrics.fontSubtitle
            font.weight: Font.Medium
            color: Theme.mutedText
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("A private, LAN-first vault for your personal data. Keep your data on your own "
                  + "devices and stay in control.")
            font.pixelSize: Metrics.fontBody
            lineHeight: 1.2
            color: Theme.mutedText
        }
        Item {
            width: 1
            height: 16
        }
        Text {
            width: parent.width
            text: qsTr("Get Corvane")
            font.pixelSize: Metrics.fontSubtitle
            font.weight: Font.DemiBold
            color: Theme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: qsTr("Looking for Corvane on another platform? Visit our official website to download "
                  + "the version for your device.")
            font.pixelSize: Metrics.fontBody
            lineHeight: 1.2
            color: Theme.mutedText
        }
        AbstractButton {
            id: websiteCard

            objectName: "websiteCard"
            width: parent.width
            padding: 16
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Link
            Accessible.name: qsTr("Visit Official Website")
            Accessible.description: page.viewModel.websiteDomain
            Accessible.onPressAction: page.viewModel._openExternalUrl()
            Keys.onReturnPressed: page.viewModel._openExternalUrl()
            Keys.onEnterPressed: page.viewModel._openExternalUrl()
            onClicked: page.viewModel._openExternalUrl()

            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }

            contentItem: RowLayout {
                spacing: 16

                Rectangle {
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    radius: 14
                    color: Theme.primaryContainer

                    Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

                    Icon {
                        anchors.centerIn: parent
                        text: Icons.publicGlobe
                        color: Theme.onPrimaryContainer
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Text {
                        Layout.fillWidth: true
                        text: qsTr("Visit Official Website")
                        elide: Text.ElideRight
                        font.pixelSize: Metrics.fontBodyLarge
                        font.weight: Font.DemiBold
                        color: Theme.onSurface
                    }
                    Text {
                        Layout.fillWidth: true
                        text: qsTr("Windows \u00b7 macOS \u00b7 iOS \u00b7 Linux")
                        elide: Text.ElideRight
                        font.pixelSize: Metrics.fontCaption
                        color: Theme.mutedText
                    }
                    Text {
                        Layout.fillWidth: true
                        text: page.viewModel.websiteDomain
                        elide: Text.ElideRight
                        font.pixelSize: Metrics.fontCaption
                        color: Theme.primary
                    }
                }
                Icon {
                    text: Icons.openInNew
                    color: Theme.mutedText
                }
            }
            background: Rectangle {
                radius: 16
                color: websiteCard.down ? Theme.surfaceContainerHigh
                                        : websiteCard.hovered ? Theme.surfaceContainer
                                                              : Theme.surfaceContainerLow
                border.width: websiteCard.visualFocus ? 2 : 0
                border.color: Theme.primary

                Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
            }
        }
        Item {
            width: 1
            height: 12
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Corvane"
            font.pixelSize: Metrics.fontBody
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }
        Text {
            objectName: "versionText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: text !== ""
            text: page.viewModel.versionText
            font.pixelSize: Metrics.fontSupporting
            color: Theme.mutedText
        }
    }
}
