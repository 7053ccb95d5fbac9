import QtQuick
import QtQuick.Controls
import Corvane.Features

// While the bootstrap decides: an empty page with a small spinner in its centre.
Rectangle {
    objectName: "startupPage"
    color: Theme.surface

    BusyIndicator {
        objectName: "startupSpinner"
        anchors.centerIn: parent
        width: 32
        height: 32
        running: true
        Accessible.name: "Starting Corvane"
    }
}
