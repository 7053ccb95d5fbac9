import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// This device's connection QR code, for a phone of the same owner to scan. Made for one
// showing: it builds its payload when created and destroys itself when closed, so opening it
// again starts a fresh attempt.
AppDialog {
    id: dialog

    property AppModel app

    objectName: "qrDialog"
    title: qsTr("Connect a device")
    height: Math.min(implicitHeight, parent ? parent.height - 48 : implicitHeight)
    focus: true

    onClosed: destroy()

    readonly property QrCodeDialogModel viewModel: QrCodeDialogModel {
        app: dialog.app
    }

    contentItem: Flickable {
        id: flickable

        implicitWidth: 320
        implicitHeight: content.implicitHeight
        contentWidth: width
        contentHeight: content.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {
            objectName: "qrScrollBar"
        }

        ColumnLayout {
            id: content

            width: flickable.width
            spacing: 16

            ColumnLayout {
                objectName: "qrLoading"
                visible: dialog.viewModel.state === QrCodeDialogModel.Loading
                Layout.fillWidth: true
                Layout.topMargin: 16
                spacing: 16

                BusyIndicator {
                    running: parent.visible
                    Layout.alignment: Qt.AlignHCenter
                    Accessible.name: qsTr("Loading")
                }
                Text {
                    text: qsTr("Preparing connection QR code\u2026")
                    color: Theme.onSurface
                    font.pixelSize: Metrics.fontBody
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }

            ColumnLayout {
                objectName: "qrError"
                visible: dialog.viewModel.state === QrCodeDialogModel.Failed
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 12

                Icon {
                    text: Icons.error
                    size: 40
                    color: Theme.error
                    Layout.alignment: Qt.AlignHCenter
                }
                Text {
                    objectName: "qrErrorText"
                    text: qsTr("Unable to generate QR code.\n%1").arg(dialog.viewModel.errorText)
                    color: Theme.onSurface
                    font.pixelSize: Metrics.fontBody
                    lineHeight: 1.2
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            ColumnLayout {
                objectName: "qrReady"
                visible: dialog.viewModel.state === QrCodeDialogModel.Ready
                Layout.fillWidth: true
                spacing: 12

                // Scanners need dark modules on light, whatever the theme: the code keeps
                // its own white border.
                Rectangle {
                    implicitWidth: 244
                    implicitHeight: 244
                    radius: 12
                    color: "white"
                    Layout.alignment: Qt.AlignHCenter

                    QrCodeItem {
                        objectName: "qrCode"
                        anchors.centerIn: parent
                        width: 220
                        height: 220
                        text: dialog.viewModel.payload
                        Accessible.role: Accessible.Graphic
                        Accessible.name: qsTr("Connection QR code")
                    }
                }
                Text {
                    objectName: "qrDeviceName"
                    text: dialog.viewModel.deviceName
                    color: Theme.onSurface
                    font.pixelSize: Metrics.fontSubtitle
                    font.weight: Font.Medium
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                }
                Text {
                    text: qsTr("Open Corvane on your phone and scan this QR code to connect and synchronize your vaults.")
                    color: Theme.onSurface
                    font.pixelSize: Metrics.fontBody
                    lineHeight: 1.2
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }

            Text {
                objectName: "qrTrustNote"
                text: qsTr("Only connect devices you trust.")
                color: Theme.mutedText
                font.pixelSize: Metrics.fontCaption
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }

    footer: Item {
        implicitWidth: closeButton.implicitWidth + 32
        implicitHeight: closeButton.implicitHeight + 20

        FlatButton {
            id: closeButton

            objectName: "qrCloseButton"
            text: qsTr("Close")
            focus: true
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            onClicked: dialog.close()
        }
    }
}
