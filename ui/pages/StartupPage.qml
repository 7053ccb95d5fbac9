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
        width: Metrics.fitWidth(page.width, 320)
        active: !reveal.running

        sourceComponent: Column {
            id: startupBrand

            // Sized as the welcome screen sizes its brand.
            readonly property var sizes: Metrics.welcome(page.width)

            objectName: "startupBrand"
            spacing: 32

            WelcomeBrand {
                width: parent.width
                logoSize: startupBrand.sizes.logo
                titleSize: startupBrand.sizes.titleSize
                tagline: false
            }
            BusyIndicator {
                objectName: "startupSpinner"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 32
                height: 32
                running: true
                Accessible.name: qsTr("Starting Corvane")
            }
        }
    }
}
