import QtQuick
import QtQuick.Controls
import Corvane.Features

// The window's transient message: one line at the bottom, shown for 4 seconds.
Popup {
    id: snackbar

    property alias text: label.text

    function show(message) {
        label.text = message
        open()
        timer.restart()
    }

    objectName: "snackbar"
    x: (parent.width - width) / 2
    y: parent.height - height - 24
    width: Math.min(parent.width - 32, 560)
    padding: 16
    closePolicy: Popup.NoAutoClose
    focus: false

    background: Rectangle {
        radius: 8
        color: Theme.inverseSurface
    }
    contentItem: Text {
        id: label

        objectName: "snackbarText"
        color: Theme.onInverseSurface
        font.pixelSize: 14
        wrapMode: Text.Wrap
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    Timer {
        id: timer

        interval: 4000
        onTriggered: snackbar.close()
    }
}
