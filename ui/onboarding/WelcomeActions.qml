import QtQuick
import Corvane.Ui

// The two ways in: a new identity, or one restored from its phrase.
Column {
    id: actions

    property int buttonHeight: 52

    signal createRequested()
    signal restoreRequested()

    spacing: 12

    FilledButton {
        objectName: "getStartedButton"
        width: parent.width
        height: actions.buttonHeight
        text: qsTr("Get Started")
        focus: true
        onClicked: actions.createRequested()
    }
    FlatButton {
        objectName: "restoreLinkButton"
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr("I already have Corvane")
        onClicked: actions.restoreRequested()

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
    }
}
