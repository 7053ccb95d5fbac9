import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Corvane.Features
import Corvane.Ui

// One attachment tile: a placeholder while its content loads, then the picture, the file or
// the reason it cannot be shown, all of a picture's height. Clicking a picture or a file opens
// the viewer.
Item {
    id: tile

    property AppModel app
    property var vault
    property string attachmentId: ""

    function openViewer() {
        ApplicationWindow.window.pushPage(viewerPage, {app: tile.app, attachment: tile.viewModel.data})
    }

    objectName: "attachmentTile"
    implicitWidth: content.item ? content.item.implicitWidth : 180
    implicitHeight: content.item ? content.item.implicitHeight : 180

    readonly property RevisionAttachmentModel viewModel: RevisionAttachmentModel {
        app: tile.app
        vault: tile.vault
        attachmentId: tile.attachmentId
        devicePixelRatio: tile.Screen.devicePixelRatio
    }

    Loader {
        id: content

        sourceComponent: {
            switch (tile.viewModel.state) {
            case RevisionAttachmentModel.Picture: return thumbnail
            case RevisionAttachmentModel.File: return file
            case RevisionAttachmentModel.Loading: return placeholder
            default: return error
            }
        }
    }

    Component {
        id: placeholder

        Rectangle {
            objectName: "attachmentLoading"
            implicitWidth: 180
            implicitHeight: 180
            radius: 12
            color: Theme.surfaceContainerHigh
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Loading attachment")

            BusyIndicator {
                anchors.centerIn: parent
                running: true
                width: 40
                height: 40
            }
        }
    }
    Component {
        id: thumbnail

        ImageAttachmentThumbnail {
            name: tile.viewModel.name
            image: tile.viewModel.thumbnail
            onClicked: tile.openViewer()
        }
    }
    Component {
        id: file

        FileAttachment {
            name: tile.viewModel.name
            kind: tile.viewModel.kind
            onClicked: tile.openViewer()
        }
    }
    Component {
        id: error

        AttachmentError {
            label: tile.viewModel.label
            picture: tile.viewModel.state === RevisionAttachmentModel.Undecodable
        }
    }
    Component {
        id: viewerPage

        AttachmentViewerPage {}
    }
}
