import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// A new card for one vault: its text and the files attached to it, saved as the card's first
// revision. Files also arrive by drop and a pasted picture; Ctrl+S saves.
Page {
    id: page

    property AppModel app
    property var vault
    property string vaultName: ""

    // Typed text or picked files would be lost by leaving; a running save completes anyway.
    function hasUnsavedChanges() {
        return !page.viewModel.saving
               && (contentField.text.trim() !== "" || page.viewModel.attachments.count > 0)
    }
    function requestLeave(leave) {
        leaveGuard.ask(hasUnsavedChanges(), leave)
    }

    objectName: "addCardPage"
    focus: true
    Accessible.name: qsTr("Add card")
    StackView.onRemoved: page.viewModel.close()

    readonly property AddCardPageModel viewModel: AddCardPageModel {
        objectName: "addCardModel"
        app: page.app
        vault: page.vault

        onMessage: (text) => page.ApplicationWindow.window.showMessage(text)
        onSaved: page.ApplicationWindow.window.closePage(page)
        onTextPasteRequested: contentField.paste()
    }

    background: Rectangle {
        color: Theme.surface

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
    }
    header: AddCardTopBar {
        id: topBar

        title: page.vaultName
        saving: page.viewModel.saving
        onBackRequested: page.ApplicationWindow.window.leavePage(page)
        onSaveRequested: page.viewModel._save(contentField.text)
    }

    Flickable {
        id: scroller

        objectName: "addCardScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: form.implicitHeight + 2 * Metrics.bodyMargin(page.width)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: form

            objectName: "addCardForm"
            x: (scroller.width - width) / 2
            y: Metrics.bodyMargin(page.width)
            width: Metrics.bodyWidth(page.width, Metrics.addCardMaxWidth)
            spacing: 0

            Text {
                objectName: "addCardHeading"
                Layout.fillWidth: true
                text: qsTr("Add card")
                font.pixelSize: Metrics.fontHeadline
                font.weight: Font.DemiBold
                color: Theme.onSurface
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "addCardIntro"
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: qsTr("Write the information you want to keep securely in this vault.")
                font.pixelSize: Metrics.fontBodyLarge
                color: Theme.mutedText
                wrapMode: Text.Wrap
            }
            Text {
                Layout.topMargin: 28
                text: qsTr("Content")
                font.pixelSize: Metrics.fontBodyLarge
                font.weight: Font.DemiBold
                color: Theme.onSurface
            }
            AddCardContentField {
                id: contentField

                Layout.fillWidth: true
                Layout.topMargin: 10
                viewModel: page.viewModel
                nextItem: attachButton
                previousItem: topBar.saveButton
                focus: true
            }
            Text {
                Layout.topMargin: 28
                text: qsTr("Attachments")
                font.pixelSize: Metrics.fontBodyLarge
                font.weight: Font.DemiBold
                color: Theme.onSurface
            }
            Text {
                objectName: "addCardAttachmentsNote"
                Layout.fillWidth: true
                Layout.topMargin: 4
                text: qsTr("Attachments are encrypted before they are stored.")
                font.pixelSize: Metrics.fontSupporting
                color: Theme.mutedText
                wrapMode: Text.Wrap
            }
            AddCardAttachButton {
                id: attachButton

                Layout.topMargin: 12
                enabled: !page.viewModel.saving
                onClicked: fileDialog.open()
            }
            Column {
                objectName: "addCardAttachmentList"
                Layout.fillWidth: true
                Layout.topMargin: page.viewModel.attachments.count > 0 ? 12 : 0
                spacing: 8

                Repeater {
                    model: page.viewModel.attachments

                    AttachmentItem {
                        required property int index
                        required property string name
                        required property string sizeText
                        required property string kind

                        objectName: "addCardAttachment_" + index
                        width: parent.width
                        row: index
                        fileName: name
                        size: sizeText
                        iconKind: kind
                        removable: !page.viewModel.saving
                        onRemoveRequested: page.viewModel.attachments.removeAt(index)
                    }
                }
            }
            AddCardSaveButton {
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 28
                saving: page.viewModel.saving
                onClicked: page.viewModel._save(contentField.text)
            }
        }
    }

    AddCardDropZone {
        anchors.fill: parent
        enabled: !page.viewModel.saving
        onFilesDropped: (urls) => page.viewModel.addFiles(urls)
    }

    Shortcut {
        objectName: "addCardSaveShortcut"
        sequences: [StandardKey.Save]
        enabled: page.StackView.status === StackView.Active
        onActivated: page.viewModel._save(contentField.text)
    }

    LeaveGuard {
        id: leaveGuard
    }
    FileDialog {
        id: fileDialog

        objectName: "addCardFileDialog"
        title: qsTr("Add attachment")
        fileMode: FileDialog.OpenFiles
        onAccepted: page.viewModel.addFiles(selectedFiles)
    }
}
