import QtQuick
import Corvane.Features

// A new card for one vault (being built).
Rectangle {
    property AppModel app
    property var vault
    property string vaultName: ""

    objectName: "addCardPage"
    color: Theme.surface
}
