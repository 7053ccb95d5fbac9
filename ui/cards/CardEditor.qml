import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Corvane.Features
import Corvane.Ui

// The editor of the next revision: its text, the attachments it keeps, the ones added now.
// Files dropped on it are attached; a pasted picture too.
Item {
    id: editor

    required property CardDetailPageModel viewModel

    objectName: "cardEditor"
    implicitHeight: column.implicitHeight

    // "Edit" puts the cursor into the text.
    Component.onCompleted: field.forceActiveFocus()

    Column {
        id: column

        width: editor.width
        spacing: 16

        TextArea {
            id: field

            objectName: "cardEditorField"
            width: column.width
            // At least ten lines, growing with the text without a limit (the page scrolls).
            implicitHeight: Math.max(contentHeight, 10 * metrics.lineSpacing) + topPadding
                            + bottomPadding
            topPadding: 16
            bottomPadding: 16
            leftPadding: 16
            rightPadding: 16
            text: editor.viewModel.editorText
            placeholderText: qsTr("Write something...")
            placeholderTextColor: Theme.mutedText
            color: Theme.onSurface
            selectionColor: Theme.primaryContainer
            selectedTextColor: Theme.onPrimaryContainer
            font.pixelSize: Metrics.fontSubtitle
            textFormat: TextEdit.PlainText
            wrapMode: TextArea.Wrap
            selectByMouse: true
            focus: true
            Accessible.name: qsTr("Card text")

            onTextChanged: editor.viewModel.editorText = text
            // Tab moves on, as everywhere else: a note seldom needs a tab character.
            Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
            Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
            Keys.onPressed: (event) => {
                if (event.matches(StandardKey.Paste))
                    event.accepted = editor.viewModel.pastePicture()
            }

            FontMetrics {
                id: metrics

                font: field.font
            }

            background: Rectangle {
                radius: 16
                color: dropArea.containsDrag ? Qt.alpha(Theme.primary, 0.08) : "transparent"
                border.width: field.activeFocus || dropArea.containsDrag ? 2 : 1
                border.color: field.activeFocus || dropArea.containsDrag ? Theme.primary
                                                                         : Theme.outline
            }

            DropArea {
                id: dropArea

                objectName: "cardEditorDropArea"
                anchors.fill: parent
                keys: ["text/uri-list"]
                onDropped: (drop) => {
                    editor.viewModel.addFiles(drop.urls)
                    drop.accept(Qt.CopyAction)
                }
            }
        }
        Text {
            topPadding: 8
            text: qsTr("Attachments")
            font.pixelSize: Metrics.fontHeading
            font.weight: Font.DemiBold
            color: Theme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ExistingAttachments {
            width: column.width
            visible: editor.viewModel.keptAttachments.count > 0
            viewModel: editor.viewModel
        }
        Column {
            objectName: "newAttachments"
            width: column.width
            visible: editor.viewModel.newAttachments.count > 0
            spacing: 8

            Repeater {
                model: editor.viewModel.newAttachments

                AttachmentItem {
                    required property int index
                    required property string name
                    required property string sizeText
                    required property string kind

                    objectName: "newAttachment" + index
                    width: column.width
                    row: index
                    partPrefix: "newAttachment"
                    partSuffix: ""
                    fileName: name
                    size: sizeText
                    iconKind: kind
                    onRemoveRequested: editor.viewModel.newAttachments.removeAt(index)
                }
            }
        }
        Button {
            id: addButton

            objectName: "addAttachmentButton"
            implicitHeight: 44
            topInset: 0
            bottomInset: 0
            leftPadding: 16
            rightPadding: 20
            text: qsTr("Add attachment")
            font.pixelSize: Metrics.fontBodyLarge
            font.weight: Font.DemiBold
            font.capitalization: Font.MixedCase
            Accessible.name: text
            Accessible.onPressAction: addButton.clicked()
            Keys.onReturnPressed: addButton.clicked()
            Keys.onEnterPressed: addButton.clicked()
            onClicked: picker.open()

            contentItem: Row {
                spacing: 8

                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 20
                    text: Icons.attachFile
                    color: Theme.primary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: addButton.text
                    font: addButton.font
                    color: Theme.primary
                }
            }
            background: Rectangle {
                radius: height / 2
                color: addButton.down || addButton.hovered ? Qt.alpha(Theme.primary, 0.08)
                                                           : "transparent"
                border.width: addButton.visualFocus ? 2 : 1
                border.color: addButton.visualFocus ? Theme.primary : Theme.outline
            }
        }
    }
    FileDialog {
        id: picker

        objectName: "attachmentPicker"
        title: qsTr("Add attachment")
        fileMode: FileDialog.OpenFiles
        onAccepted: editor.viewModel.addFiles(selectedFiles)
    }
}
