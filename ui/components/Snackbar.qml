import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// The window's transient message: one line at the bottom, shown for 4 seconds, optionally with
// one action at its end that runs and closes the message.
Popup {
    id: snackbar

    property alias text: label.text
    property string actionText: ""
    property var action: null

    function show(message, actionLabel, onAction) {
        label.text = message
        actionText = actionLabel || ""
        action = onAction || null
        open()
        timer.restart()
    }

    objectName: "snackbar"
    x: (parent.width - width) / 2
    y: parent.height - height - 24
    width: Math.min(parent.width - 32, 560)
    padding: 16
    rightPadding: actionButton.visible ? 8 : 16
    topPadding: actionButton.visible ? 6 : 16
    bottomPadding: actionButton.visible ? 6 : 16
    closePolicy: Popup.NoAutoClose
    focus: false

    background: Rectangle {
        radius: 8
        color: Theme.inverseSurface
    }
    contentItem: RowLayout {
        spacing: 8

        Text {
            id: label

            objectName: "snackbarText"
            Layout.fillWidth: true
            color: Theme.onInverseSurface
            font.pixelSize: Metrics.fontBody
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        FlatButton {
            id: actionButton

            objectName: "snackbarAction"
            visible: snackbar.actionText !== ""
            text: snackbar.actionText
            // The primary colour's light tint reads on the inverse surface in both themes.
            labelColor: Theme.primaryContainer
            onClicked: {
                const run = snackbar.action
                snackbar.close()
                if (run)
                    run()
            }
        }
    }
    Timer {
        id: timer

        interval: 4000
        onTriggered: snackbar.close()
    }
}
