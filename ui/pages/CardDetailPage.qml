import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// One card: a revision in full (or the editor of the next one) above the card's revision
// history. Ctrl+E edits, Ctrl+S saves.
Page {
    id: page

    property AppModel app
    property var vault
    property string vaultName: ""
    property var card

    function hasUnsavedChanges() {
        return detail.hasUnsavedChanges()
    }
    function requestLeave(leave) {
        leaveGuard.ask(hasUnsavedChanges(), leave)
    }

    objectName: "cardDetailPage"
    focus: true
    Accessible.name: detail.title

    CardDetailPageModel {
        id: detail

        objectName: "cardDetailModel"
        app: page.app
        vault: page.vault
        card: page.card

        onMessage: (text) => page.ApplicationWindow.window.showMessage(text)
    }

    background: Rectangle {
        color: Theme.surface

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
    }
    header: Item {
        implicitHeight: 64

        IconButton {
            id: backButton

            objectName: "cardDetailBackButton"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            glyph: Icons.arrowBack
            label: "Back"
            onClicked: page.ApplicationWindow.window.leavePage(page)
        }
        ElidingText {
            objectName: "cardDetailTitle"
            anchors.left: backButton.right
            anchors.leftMargin: 8
            anchors.right: action.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: page.vaultName
            font.pixelSize: 22
            color: Theme.onSurface
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item {
            id: action

            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: detail.editing ? saveButton.implicitWidth : editButton.implicitWidth
            height: 40

            IconButton {
                id: editButton

                objectName: "cardEditButton"
                anchors.centerIn: parent
                visible: !detail.editing
                glyph: Icons.edit
                label: "Edit"
                shortcutText: "Ctrl+E"
                onClicked: detail.startEditing()
            }
            FlatButton {
                id: saveButton

                objectName: "cardSaveButton"
                anchors.centerIn: parent
                visible: detail.editing
                enabled: !detail.saving
                text: "Save"
                toolTipText: "Save (Ctrl+S)"
                // The label gives way to the progress indicator; the button keeps its size.
                contentItem.opacity: detail.saving ? 0 : 1
                onClicked: detail.save()

                BusyIndicator {
                    objectName: "cardSaveProgress"
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    visible: detail.saving
                    running: detail.saving
                }
            }
        }
    }

    Flickable {
        id: scroller

        objectName: "cardDetailScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: body.implicitHeight + 16 + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: body

            objectName: "cardDetailBody"
            x: (scroller.width - width) / 2
            y: 16
            width: detail.contentWidth(scroller.width)
            spacing: 24

            RevisionHeader {
                Layout.fillWidth: true
                revisionNumber: detail.revisionNumber
                deviceName: detail.deviceName
                timeText: detail.timeText
            }
            Loader {
                objectName: "cardContentLoader"
                Layout.fillWidth: true
                // The tiles go with the content view: showing it again loads them again.
                active: !detail.editing
                visible: active

                sourceComponent: CardContent {
                    viewModel: detail
                    app: page.app
                    vault: page.vault
                }
            }
            Loader {
                objectName: "cardEditorLoader"
                Layout.fillWidth: true
                active: detail.editing
                visible: active

                sourceComponent: CardEditor {
                    viewModel: detail
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 8
                implicitHeight: 1
                color: Theme.outlineVariant
            }
            Text {
                text: "Revision history"
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: Theme.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            BusyIndicator {
                objectName: "revisionHistoryProgress"
                Layout.alignment: Qt.AlignHCenter
                visible: detail.historyState === CardDetailPageModel.Loading
                running: visible
            }
            Text {
                objectName: "revisionHistoryError"
                Layout.fillWidth: true
                visible: detail.historyState === CardDetailPageModel.Failed
                text: "Failed to load revision history."
                font.pixelSize: 14
                color: Theme.error
                wrapMode: Text.Wrap
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            RevisionHistory {
                Layout.fillWidth: true
                visible: detail.historyState === CardDetailPageModel.Ready
                viewModel: detail
            }
        }
    }

    DiscardChangesDialog {
        text: "You have unsaved changes. Switching revision will discard them."
        visible: detail.confirmingDiscard

        onDiscardClicked: detail.discardChanges()
        onCancelClicked: detail.keepEditing()
        onClosed: detail.keepEditing()
    }
    LeaveGuard {
        id: leaveGuard
    }
    Shortcut {
        objectName: "cardEditShortcut"
        sequence: "Ctrl+E"
        enabled: page.StackView.status === StackView.Active && !detail.editing
        onActivated: detail.startEditing()
    }
    Shortcut {
        objectName: "cardSaveShortcut"
        sequence: StandardKey.Save
        enabled: page.StackView.status === StackView.Active && detail.editing
                 && !detail.confirmingDiscard && !leaveGuard.visible
        onActivated: detail.save()
    }
}
