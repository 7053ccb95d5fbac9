import QtQuick
import Corvane.Features

// One card with its revisions (being built).
Rectangle {
    property AppModel app
    property var vault
    property string vaultName: ""
    property var card

    objectName: "cardDetailPage"
    color: Theme.surface
}
