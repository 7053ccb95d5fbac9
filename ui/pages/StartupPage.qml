import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// While the bootstrap decides: the mark and the name, as the welcome screen sizes them, with a
// spinner below.
Rectangle {
    id: page

    objectName: "startupPage"
    color: Theme.surface

    WelcomeLayout {
        id: sizes

        availableWidth: page.width
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 320)
        spacing: 32

        WelcomeBrand {
            width: parent.width
            logoSize: sizes.logo
            titleSize: sizes.titleSize
            tagline: false
        }
        BusyIndicator {
            objectName: "startupSpinner"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 32
            height: 32
            running: true
            Accessible.name: "Starting Corvane"
        }
    }
}
