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
        return !addCard.saving
               && (contentField.text.trim() !== "" || addCard.attachments.count > 0)
    }
    function requestLeave(leave) {
        leaveGuard.ask(hasUnsavedChanges(), leave)
    }

    objectName: "addCardPage"
    focus: true
    Accessible.name: "Add card"
    StackView.onRemoved: addCard.close()

    AddCardPageModel {
        id: addCard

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
        saving: addCard.saving
        onBackRequested: page.ApplicationWindow.window.leavePage(page)
        onSaveRequested: addCard._save(contentField.text)
    }

    Flickable {
        id: scroller

        objectName: "addCardScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: form.implicitHeight + 2 * addCard.bodyMargin(page.width)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: form

            objectName: "addCardForm"
            x: (scroller.width - width) / 2
            y: addCard.bodyMargin(page.width)
            width: addCard.contentWidth(page.width)
            spacing: 0

            Text {
                objectName: "addCardHeading"
                Layout.fillWidth: true
                text: "Add card"
                font.pixelSize: 28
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
                text: "Write the information you want to keep securely in this vault."
                font.pixelSize: 15
                color: Theme.mutedText
                wrapMode: Text.Wrap
            }
            Text {
                Layout.topMargin: 28
                text: "Content"
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Theme.onSurface
            }
            AddCardContentField {
                id: contentField

                Layout.fillWidth: true
                Layout.topMargin: 10
                viewModel: addCard
                nextItem: attachButton
                previousItem: topBar.saveButton
                focus: true
            }
            Text {
                Layout.topMargin: 28
                text: "Attachments"
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Theme.onSurface
            }
            Text {
                objectName: "addCardAttachmentsNote"
                Layout.fillWidth: true
                Layout.topMargin: 4
                text: "Attachments are encrypted before they are stored."
                font.pixelSize: 13
                color: Theme.mutedText
                wrapMode: Text.Wrap
            }
            AddCardAttachButton {
                id: attachButton

                Layout.topMargin: 12
                enabled: !addCard.saving
                onClicked: fileDialog.open()
            }
            Column {
                objectName: "addCardAttachmentList"
                Layout.fillWidth: true
                Layout.topMargin: addCard.attachments.count > 0 ? 12 : 0
                spacing: 8

                Repeater {
                    model: addCard.attachments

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
                        removable: !addCard.saving
                        onRemoveRequested: addCard.attachments.removeAt(index)
                    }
                }
            }
            AddCardSaveButton {
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 28
                saving: addCard.saving
                onClicked: addCard._save(contentField.text)
            }
        }
    }

    AddCardDropZone {
        anchors.fill: parent
        enabled: !addCard.saving
        onFilesDropped: (urls) => addCard.addFiles(urls)
    }

    Shortcut {
        objectName: "addCardSaveShortcut"
        sequences: [StandardKey.Save]
        enabled: page.StackView.status === StackView.Active
        onActivated: addCard._save(contentField.text)
    }

    LeaveGuard {
        id: leaveGuard
    }
    FileDialog {
        id: fileDialog

        objectName: "addCardFileDialog"
        title: "Add attachment"
        fileMode: FileDialog.OpenFiles
        onAccepted: addCard.addFiles(selectedFiles)
    }
}
