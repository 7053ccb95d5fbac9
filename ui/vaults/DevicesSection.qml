import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// The settings page's devices: the "Verified devices only" switch and what it means, then the
// devices this device has synced with or refused, newest first.
Column {
    id: section

    property DeviceTrustModel trust

    objectName: "devicesSection"
    spacing: 12

    Text {
        topPadding: 20
        text: qsTr("Devices")
        font.pixelSize: Metrics.fontSectionTitle
        font.weight: Font.DemiBold
        color: Theme.onSurface
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    VerifiedOnlyEntry {
        objectName: "verifiedOnlyEntry"
        width: parent.width
        checked: section.trust.verifiedOnly
        onToggled: (on) => section.trust.setVerifiedOnly(on)
    }
    Text {
        objectName: "verifiedOnlyHelp"
        width: parent.width
        leftPadding: 4
        rightPadding: 4
        text: qsTr("On by default: only your devices that prove your recovery phrase sync. To sync with a first-version device, allow it below.")
        wrapMode: Text.Wrap
        font.pixelSize: Metrics.fontSupporting
        color: Theme.mutedText
    }
    Rectangle {
        objectName: "deviceList"
        width: parent.width
        height: rows.height
        visible: section.trust.devices.count > 0
        radius: 16
        color: Theme.surfaceContainerLow

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

        Column {
            id: rows

            width: parent.width

            Repeater {
                model: section.trust.devices

                delegate: Column {
                    id: device

                    required property int index
                    required property string deviceId
                    required property string name
                    required property bool verified
                    required property bool allowed
                    required property bool refused
                    required property string stateText
                    required property string lastSeenText
                    required property string refusedText

                    width: rows.width

                    // A thin line between rows.
                    Rectangle {
                        x: 20
                        width: parent.width - 40
                        height: 1
                        visible: device.index > 0
                        color: Theme.outlineVariant
                    }
                    DeviceRow {
                        objectName: "deviceRow_" + device.index
                        index: device.index
                        width: parent.width
                        name: device.name
                        verified: device.verified
                        allowed: device.allowed
                        refused: device.refused
                        stateText: device.stateText
                        lastSeenText: device.lastSeenText
                        refusedText: device.refusedText
                        busy: section.trust.busy
                        onAllowRequested: section.trust.allowDevice(device.deviceId)
                        onDisallowRequested: section.trust.disallowDevice(device.deviceId)
                    }
                }
            }
        }
    }
    Text {
        objectName: "devicesEmpty"
        width: parent.width
        leftPadding: 4
        visible: section.trust.devicesState === DeviceTrustModel.Ready
                 && section.trust.devices.count === 0
        text: qsTr("No devices have synced with this device yet.")
        wrapMode: Text.Wrap
        font.pixelSize: Metrics.fontBody
        color: Theme.mutedText
    }
    Text {
        objectName: "devicesError"
        width: parent.width
        leftPadding: 4
        visible: section.trust.devicesState === DeviceTrustModel.Failed
        text: qsTr("Unable to list the devices.")
        wrapMode: Text.Wrap
        font.pixelSize: Metrics.fontBody
        color: Theme.error
    }
}
