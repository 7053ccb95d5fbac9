import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// While the bootstrap decides: the mark and the name, as the welcome screen sizes them, with a
// spinner below. They come only once the start takes a noticeable time: a quick start goes
// straight to its page without a flash of the mark, and without its cost in the first frame.
Rectangle {
    id: page

    objectName: "startupPage"
    color: Theme.surface

    Timer {
        id: reveal

        interval: 250
        running: true
    }
    Loader {
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 320)
        active: !reveal.running

        sourceComponent: Column {
            objectName: "startupBrand"
            spacing: 32

            WelcomeLayout {
                id: sizes

                availableWidth: page.width
            }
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
}
