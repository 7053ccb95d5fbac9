import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// The security center: where the data lives, what protects it and where the limits are.
// Pushed from the narrow settings page it carries a back control.
Rectangle {
    id: page

    property bool showBack: false

    objectName: "securityCenterPage"
    color: Theme.surface

    // Pushed as a page: a bar that holds only the way back; the title is the column's heading.
    Item {
        id: appBar

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: page.showBack ? 64 : 0
        visible: page.showBack

        IconButton {
            objectName: "securityCenterBackButton"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            glyph: Icons.arrowBack
            label: qsTr("Back")
            onClicked: page.ApplicationWindow.window.popToFirst()
        }
    }

    Flickable {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: content.y + content.height + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ScrollBar.vertical: ScrollBar {}

        Column {
            id: content

            width: Metrics.fitWidth(parent.width, 760)
            x: (parent.width - width) / 2
            // Where the vaults and settings pages have their heading.
            y: page.showBack ? 0 : 24
            spacing: 16

            Text {
                width: parent.width
                bottomPadding: 4
                text: qsTr("Security Center")
                wrapMode: Text.Wrap
                font.pixelSize: Metrics.fontHeadline
                font.weight: Font.DemiBold
                color: Theme.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Rectangle {
                width: parent.width
                height: banner.implicitHeight + 48
                radius: 24
                color: Theme.primaryContainer

                Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

                RowLayout {
                    id: banner

                    anchors.fill: parent
                    anchors.margins: 24
                    spacing: 20

                    Icon {
                        Layout.alignment: Qt.AlignTop
                        size: 40
                        text: Icons.shield
                        color: Theme.onPrimaryContainer
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6

                        Text {
                            Layout.fillWidth: true
                            text: qsTr("Your Security. Your Control.")
                            wrapMode: Text.Wrap
                            font.pixelSize: Metrics.fontSectionTitle
                            font.weight: Font.Bold
                            color: Theme.onPrimaryContainer
                        }
                        Text {
                            Layout.fillWidth: true
                            text: qsTr("Your private information deserves more than a promise. Learn "
                                  + "where your data lives, how Corvane works, and what you should "
                                  + "know to protect your information.")
                            wrapMode: Text.Wrap
                            font.pixelSize: Metrics.fontBody
                            lineHeight: 1.2
                            color: Theme.onPrimaryContainer
                        }
                    }
                }
            }
            Column {
                width: parent.width
                topPadding: 8
                spacing: 6

                Text {
                    width: parent.width
                    text: qsTr("Understand Your Security")
                    wrapMode: Text.Wrap
                    font.pixelSize: Metrics.fontTitle
                    font.weight: Font.Bold
                    color: Theme.onSurface
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    width: parent.width
                    text: qsTr("We believe security information should be clear, practical, and honest "
                          + "about limitations.")
                    wrapMode: Text.Wrap
                    font.pixelSize: Metrics.fontBody
                    color: Theme.mutedText
                }
            }
            SecuritySection {
                objectName: "securitySection_1"
                width: parent.width
                icon: Icons.storage
                title: qsTr("Local-First Storage")
                subtitle: qsTr("Your data, on your devices.")
                body: qsTr("Corvane is designed to keep vault data on your own devices rather than in a "
                      + "Corvane-hosted cloud vault.\n\n"
                      + "Device synchronization is designed to work directly between devices over "
                      + "your local network.\n\n"
                      + "Local-first does not mean that the app never uses the internet. Platform "
                      + "services and other app features may require network connections.")
            }
            SecuritySection {
                objectName: "securitySection_2"
                width: parent.width
                icon: Icons.key
                title: qsTr("Encryption & Recovery")
                subtitle: qsTr("Understand your keys and recovery phrase.")
                body: qsTr("Your recovery phrase is used to restore your Corvane identity. Keep it "
                      + "private and store it somewhere safe, separate from your devices.\n\n"
                      + "Anyone who obtains your recovery phrase may be able to restore the "
                      + "associated identity. Never share it with another person or enter it into "
                      + "an untrusted app or website.\n\n"
                      + "Encryption algorithms, the exact data covered by encryption, and "
                      + "key-storage details should be documented against the implementation of "
                      + "the current release. Do not assume that every metadata field or every "
                      + "operating-system-generated file is encrypted.")
            }
            SecuritySection {
                objectName: "securitySection_3"
                width: parent.width
                icon: Icons.devices
                title: qsTr("Device-to-Device Sync")
                subtitle: qsTr("Sync directly with devices you trust.")
                body: qsTr("Corvane automatically discovers devices using the same identity on your "
                      + "local network and synchronizes vault data directly between them.\n\n"
                      + "Only use Corvane with devices you own or explicitly trust. A device that "
                      + "receives your vault data may retain its own local copy.\n\n"
                      + "If automatic device discovery is unavailable, you can use the in-app QR "
                      + "code option as an alternative way to establish a connection.")
            }
            SecuritySection {
                objectName: "securitySection_4"
                width: parent.width
                icon: Icons.phonelinkLock
                title: qsTr("Protect Your Devices")
                subtitle: qsTr("Your device remains part of your security.")
                body: qsTr("Use a strong device passcode, keep your operating system updated, and "
                      + "protect your devices from unauthorized access.\n\n"
                      + "Local storage cannot protect your data from every threat. Malware, an "
                      + "unlocked device, or someone with sufficient access to your device may "
                      + "expose information.\n\n"
                      + "When clearing local data, remember that copies previously synchronized "
                      + "to other devices may remain on those devices.")
            }
            SecuritySection {
                objectName: "securitySection_5"
                width: parent.width
                icon: Icons.checklist
                title: qsTr("Security Limitations")
                subtitle: qsTr("Know what protection can and cannot do.")
                body: qsTr("No software can guarantee absolute security in every situation.\n\n"
                      + "Corvane\u2019s local-first architecture reduces dependence on centralized "
                      + "cloud storage for vault data, but it does not eliminate risks from "
                      + "compromised devices, weak device security, unsafe backups, or "
                      + "unauthorized access.\n\n"
                      + "We aim to explain our security design and limitations clearly rather "
                      + "than make absolute security claims.")
            }
            SecuritySection {
                objectName: "securitySection_6"
                width: parent.width
                icon: Icons.bugReport
                title: qsTr("Security Reports")
                subtitle: qsTr("Help us improve Corvane.")
                body: qsTr("We welcome responsible reports of potential security vulnerabilities.\n\n"
                      + "A dedicated vulnerability disclosure policy and public bug bounty "
                      + "program are not yet announced. We will publish the appropriate reporting "
                      + "channel and program details when they are available.\n\n"
                      + "Please do not access other users\u2019 data, disrupt services, or test "
                      + "systems without authorization.")
            }
            Rectangle {
                width: parent.width
                height: closing.implicitHeight + 48
                radius: 16
                color: Theme.surfaceContainerLow

                Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

                RowLayout {
                    id: closing

                    anchors.fill: parent
                    anchors.margins: 24
                    spacing: 18

                    Icon {
                        Layout.alignment: Qt.AlignTop
                        text: Icons.visibility
                        color: Theme.primary
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6

                        Text {
                            Layout.fillWidth: true
                            text: qsTr("Transparency matters")
                            wrapMode: Text.Wrap
                            font.pixelSize: Metrics.fontSubtitle
                            font.weight: Font.Bold
                            color: Theme.onSurface
                        }
                        Text {
                            Layout.fillWidth: true
                            text: qsTr("Security is an ongoing process. We believe users should be "
                                  + "able to understand how their data is handled, what "
                                  + "protections exist, and where limitations remain.")
                            wrapMode: Text.Wrap
                            font.pixelSize: Metrics.fontBody
                            lineHeight: 1.2
                            color: Theme.mutedText
                        }
                    }
                }
            }
        }
    }
}
