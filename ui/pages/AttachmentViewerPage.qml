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
    Accessible.name: page.viewModel.name

    readonly property AttachmentViewerModel viewModel: AttachmentViewerModel {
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
                label: qsTr("Back")
                iconColor: "white"
                onClicked: page.ApplicationWindow.window.closePage(page)
            }
            ElidingText {
                objectName: "viewerTitle"
                text: page.viewModel.name
                color: "white"
                font.pixelSize: Metrics.fontSectionTitle
                maximumLineCount: 1
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            IconButton {
                objectName: "viewerSaveButton"
                glyph: Icons.download
                label: qsTr("Save")
                enabled: !page.viewModel.busy
                iconColor: "white"
                onClicked: {
                    if (!page.viewModel.beginSave())
                        return
                    saveDialog.open()
                    // Without a native dialog, Qt's own needs modules a system may lack.
                    if (!saveDialog.visible)
                        page.viewModel.saveDialogFailed()
                }
            }
            IconButton {
                objectName: "viewerShareButton"
                glyph: Icons.share
                label: qsTr("Share")
                enabled: !page.viewModel.busy
                iconColor: "white"
                onClicked: page.viewModel.share(page)
            }
        }
    }

    Flickable {
        id: pictureView

        // Where the middle of the view is on the picture, kept while zooming.
        property real middleX: 0.5
        property real middleY: 0.5

        // The scroll offset that puts `relative` (0 to 1) of content `content` long in the
        // middle of a view `view` long, within the content's bounds.
        function centredOffset(relative, content, view) {
            return Math.max(0, Math.min(relative * content - view / 2, content - view))
        }

        objectName: "viewerPictureView"
        anchors.fill: parent
        visible: page.viewModel.content === AttachmentViewerModel.Picture
        contentWidth: width * page.viewModel.zoom
        contentHeight: height * page.viewModel.zoom
        boundsBehavior: Flickable.StopAtBounds
        interactive: page.viewModel.zoom > 1
        clip: true

        AttachmentPicture {
            objectName: "viewerPicture"
            width: pictureView.contentWidth
            height: pictureView.contentHeight
            fillMode: AttachmentPicture.Fit
            image: page.viewModel.picture
            Accessible.role: Accessible.Graphic
            Accessible.name: page.viewModel.name
        }

        onContentXChanged: middleX = (contentX + width / 2) / contentWidth
        onContentYChanged: middleY = (contentY + height / 2) / contentHeight
        onContentWidthChanged: contentX = centredOffset(middleX, contentWidth, width)
        onContentHeightChanged: contentY = centredOffset(middleY, contentHeight, height)

        PinchHandler {
            id: pinch

            property real startZoom: 1

            target: null
            onActiveChanged: startZoom = page.viewModel.zoom
            onActiveScaleChanged: page.viewModel.zoom = startZoom * activeScale
        }
        WheelHandler {
            target: null
            acceptedModifiers: Qt.NoModifier | Qt.ControlModifier
            onWheel: (event) => page.viewModel.zoomByWheel(event.angleDelta.y)
        }
    }

    Text {
        objectName: "viewerUndecodable"
        anchors.centerIn: parent
        visible: page.viewModel.content === AttachmentViewerModel.Undecodable
        text: qsTr("Unable to display this image.")
        color: "white"
        font.pixelSize: Metrics.fontSubtitle
    }

    ColumnLayout {
        objectName: "viewerFile"
        anchors.centerIn: parent
        width: Metrics.fitWidth(parent.width, 480)
        visible: page.viewModel.content === AttachmentViewerModel.File
        spacing: 12

        Icon {
            text: Icons.forKind(page.viewModel.kind)
            size: 96
            color: Qt.alpha("white", 0.7)
            Layout.alignment: Qt.AlignHCenter
        }
        Text {
            objectName: "viewerFileName"
            text: page.viewModel.name
            color: "white"
            font.pixelSize: Metrics.fontSectionTitle
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Text {
            objectName: "viewerMimeType"
            text: page.viewModel.mimeType
            color: Qt.alpha("white", 0.7)
            font.pixelSize: Metrics.fontBody
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Text {
            text: qsTr("Use Save or Share to access this file.")
            color: Qt.alpha("white", 0.7)
            font.pixelSize: Metrics.fontCaption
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
        visible: page.viewModel.content === AttachmentViewerModel.Picture

        Row {
            id: zoomButtons

            anchors.centerIn: parent
            spacing: 4

            IconButton {
                objectName: "viewerZoomOutButton"
                glyph: Icons.zoomOut
                label: qsTr("Zoom out")
                shortcutText: "Ctrl+-"
                iconColor: "white"
                enabled: page.viewModel.zoom > 1
                onClicked: page.viewModel.zoomOut()
            }
            IconButton {
                objectName: "viewerZoomResetButton"
                glyph: Icons.fitScreen
                label: qsTr("Fit to window")
                shortcutText: "Ctrl+0"
                iconColor: "white"
                enabled: page.viewModel.zoom > 1
                onClicked: page.viewModel.resetZoom()
            }
            IconButton {
                objectName: "viewerZoomInButton"
                glyph: Icons.zoomIn
                label: qsTr("Zoom in")
                shortcutText: "Ctrl++"
                iconColor: "white"
                onClicked: page.viewModel.zoomIn()
            }
        }
    }

    BusyIndicator {
        objectName: "viewerBusy"
        anchors.centerIn: parent
        visible: running
        running: page.viewModel.busy || page.viewModel.content === AttachmentViewerModel.Decoding
        Accessible.name: qsTr("Working")
    }

    Shortcut {
        objectName: "viewerZoomInShortcut"
        sequences: [StandardKey.ZoomIn, "+", "="]
        enabled: page.StackView.status === StackView.Active
                 && page.viewModel.content === AttachmentViewerModel.Picture
        onActivated: page.viewModel.zoomIn()
    }
    Shortcut {
        objectName: "viewerZoomOutShortcut"
        sequences: [StandardKey.ZoomOut, "-"]
        enabled: page.StackView.status === StackView.Active
                 && page.viewModel.content === AttachmentViewerModel.Picture
        onActivated: page.viewModel.zoomOut()
    }
    Shortcut {
        objectName: "viewerZoomResetShortcut"
        sequences: ["0", "Ctrl+0"]
        enabled: page.StackView.status === StackView.Active
                 && page.viewModel.content === AttachmentViewerModel.Picture
        onActivated: page.viewModel.resetZoom()
    }

    FileDialog {
        id: saveDialog

        objectName: "viewerSaveDialog"
        title: qsTr("Save attachment")
        fileMode: FileDialog.SaveFile
        nameFilters: [qsTr("All files (*)")]
        defaultSuffix: page.viewModel.defaultSuffix
        currentFolder: page.viewModel.proposedFolder
        selectedFile: page.viewModel.proposedFile
        onAccepted: page.viewModel.save(selectedFile)
        onRejected: page.viewModel.cancelSave()
    }
}
