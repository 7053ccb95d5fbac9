import QtQuick
import Corvane.Features

// The attachment tiles of one revision (being built).
Item {
    property AppModel app
    property var vault
    property var attachmentIds: []
}
