import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// One attachment on the whole window, on black: a picture to zoom and pan, or the file's icon
// and name; Save and Share take its content out of the vault.
Page {
    id: page

    property AppModel app
    // The tile's loaded attachment (shared, not copied).
    property var attachment

    objectName: "attachmentViewerPage"
    focus: true
    Accessible.name: viewer.name

    AttachmentViewerModel {
        id: viewer

        objectName: "attachmentViewerModel"
        data: page.attachment

        onMessage: (text) => page.ApplicationWindow.window.showMessage(text)
    }

    // The viewer is black in either theme, as photo viewers are.
    background: Rectangle {
        color: "black"
    }
    header: Rectangle {
        implicitHeight: 64
        color: "black"

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            spacing: 4

            IconButton {
                objectName: "viewerBackButton"
                glyph: Icons.arrowBack
                label: "Back"
                iconColor: "white"
                onClicked: page.ApplicationWindow.window.closePage(page)
            }
            ElidingText {
                objectName: "viewerTitle"
                text: viewer.name
                color: "white"
                font.pixelSize: 20
                maximumLineCount: 1
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            IconButton {
                objectName: "viewerSaveButton"
                glyph: Icons.download
                label: "Save"
                enabled: !viewer.busy
                iconColor: "white"
                onClicked: {
                    if (!viewer.beginSave())
                        return
                    saveDialog.open()
                    // Without a native dialog, Qt's own needs modules a system may lack.
                    if (!saveDialog.visible)
                        viewer.saveDialogFailed()
                }
            }
            IconButton {
                objectName: "viewerShareButton"
                glyph: Icons.share
                label: "Share"
                enabled: !viewer.busy
                iconColor: "white"
                onClicked: viewer.share(page)
            }
        }
    }

    Flickable {
        id: pictureView

        // Where the middle of the view is on the picture, kept while zooming.
        property real middleX: 0.5
        property real middleY: 0.5

        objectName: "viewerPictureView"
        anchors.fill: parent
        visible: viewer.content === AttachmentViewerModel.Picture
        contentWidth: width * viewer.zoom
        contentHeight: height * viewer.zoom
        boundsBehavior: Flickable.StopAtBounds
        interactive: viewer.zoom > 1
        clip: true

        AttachmentPicture {
            objectName: "viewerPicture"
            width: pictureView.contentWidth
            height: pictureView.contentHeight
            fillMode: AttachmentPicture.Fit
            image: viewer.picture
            Accessible.role: Accessible.Graphic
            Accessible.name: viewer.name
        }

        onContentXChanged: middleX = (contentX + width / 2) / contentWidth
        onContentYChanged: middleY = (contentY + height / 2) / contentHeight
        onContentWidthChanged: contentX = viewer.centredOffset(middleX, contentWidth, width)
        onContentHeightChanged: contentY = viewer.centredOffset(middleY, contentHeight, height)

        PinchHandler {
            id: pinch

            property real startZoom: 1

            target: null
            onActiveChanged: startZoom = viewer.zoom
            onActiveScaleChanged: viewer.zoom = startZoom * activeScale
        }
        WheelHandler {
            target: null
            acceptedModifiers: Qt.NoModifier | Qt.ControlModifier
            onWheel: (event) => viewer.zoomByWheel(event.angleDelta.y)
        }
    }

    Text {
        objectName: "viewerUndecodable"
        anchors.centerIn: parent
        visible: viewer.content === AttachmentViewerModel.Undecodable
        text: "Unable to display this image."
        color: "white"
        font.pixelSize: 16
    }

    ColumnLayout {
        objectName: "viewerFile"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        visible: viewer.content === AttachmentViewerModel.File
        spacing: 12

        Icon {
            text: Icons.forKind(viewer.kind)
            size: 96
            color: Qt.alpha("white", 0.7)
            Layout.alignment: Qt.AlignHCenter
        }
        Text {
            objectName: "viewerFileName"
            text: viewer.name
            color: "white"
            font.pixelSize: 20
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Text {
            objectName: "viewerMimeType"
            text: viewer.mimeType
            color: Qt.alpha("white", 0.7)
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Text {
            text: "Use Save or Share to access this file."
            color: Qt.alpha("white", 0.7)
            font.pixelSize: 12
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.topMargin: 8
        }
    }

    // The zoom controls on a dark backdrop, so that they show on a bright picture too.
    Rectangle {
        objectName: "viewerZoomControls"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: zoomButtons.implicitWidth + 8
        height: zoomButtons.implicitHeight + 8
        radius: height / 2
        color: Qt.alpha("black", 0.6)
        visible: viewer.content === AttachmentViewerModel.Picture

        Row {
            id: zoomButtons

            anchors.centerIn: parent
            spacing: 4

            IconButton {
                objectName: "viewerZoomOutButton"
                glyph: Icons.zoomOut
                label: "Zoom out"
                shortcutText: "Ctrl+-"
                iconColor: "white"
                enabled: viewer.zoom > 1
                onClicked: viewer.zoomOut()
            }
            IconButton {
                objectName: "viewerZoomResetButton"
                glyph: Icons.fitScreen
                label: "Fit to window"
                shortcutText: "Ctrl+0"
                iconColor: "white"
                enabled: viewer.zoom > 1
                onClicked: viewer.resetZoom()
            }
            IconButton {
                objectName: "viewerZoomInButton"
                glyph: Icons.zoomIn
                label: "Zoom in"
                shortcutText: "Ctrl++"
                iconColor: "white"
                onClicked: viewer.zoomIn()
            }
        }
    }

    BusyIndicator {
        objectName: "viewerBusy"
        anchors.centerIn: parent
        visible: running
        running: viewer.busy || viewer.content === AttachmentViewerModel.Decoding
        Accessible.name: "Working"
    }

    Shortcut {
        objectName: "viewerZoomInShortcut"
        sequences: [StandardKey.ZoomIn, "+", "="]
        enabled: page.StackView.status === StackView.Active
                 && viewer.content === AttachmentViewerModel.Picture
        onActivated: viewer.zoomIn()
    }
    Shortcut {
        objectName: "viewerZoomOutShortcut"
        sequences: [StandardKey.ZoomOut, "-"]
        enabled: page.StackView.status === StackView.Active
                 && viewer.content === AttachmentViewerModel.Picture
        onActivated: viewer.zoomOut()
    }
    Shortcut {
        objectName: "viewerZoomResetShortcut"
        sequences: ["0", "Ctrl+0"]
        enabled: page.StackView.status === StackView.Active
                 && viewer.content === AttachmentViewerModel.Picture
        onActivated: viewer.resetZoom()
    }

    FileDialog {
        id: saveDialog

        objectName: "viewerSaveDialog"
        title: "Save attachment"
        fileMode: FileDialog.SaveFile
        nameFilters: ["All files (*)"]
        defaultSuffix: viewer.defaultSuffix
        currentFolder: viewer.proposedFolder
        selectedFile: viewer.proposedFile
        onAccepted: viewer.save(selectedFile)
        onRejected: viewer.cancelSave()
    }
}
