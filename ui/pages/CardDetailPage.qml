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
        return page.viewModel.hasUnsavedChanges()
    }
    function requestLeave(leave) {
        leaveGuard.ask(hasUnsavedChanges(), leave)
    }

    objectName: "cardDetailPage"
    focus: true
    Accessible.name: page.viewModel.title

    readonly property CardDetailPageModel viewModel: CardDetailPageModel {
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
            label: qsTr("Back")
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
            font.pixelSize: Metrics.fontTitle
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
            width: page.viewModel.editing ? saveButton.implicitWidth : editButton.implicitWidth
            height: 40

            IconButton {
                id: editButton

                objectName: "cardEditButton"
                anchors.centerIn: parent
                visible: !page.viewModel.editing
                glyph: Icons.edit
                label: qsTr("Edit")
                shortcutText: "Ctrl+E"
                onClicked: page.viewModel.startEditing()
            }
            FlatButton {
                id: saveButton

                objectName: "cardSaveButton"
                anchors.centerIn: parent
                visible: page.viewModel.editing
                enabled: !page.viewModel.saving
                text: qsTr("Save")
                toolTipText: qsTr("Save (Ctrl+S)")
                // The label gives way to the progress indicator; the button keeps its size.
                contentItem.opacity: page.viewModel.saving ? 0 : 1
                onClicked: page.viewModel.save()

                BusyIndicator {
                    objectName: "cardSaveProgress"
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    visible: page.viewModel.saving
                    running: page.viewModel.saving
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
            width: Metrics.bodyWidth(scroller.width, Metrics.cardDetailMaxWidth)
            spacing: 24

            RevisionHeader {
                Layout.fillWidth: true
                revisionNumber: page.viewModel.revisionNumber
                deviceName: page.viewModel.deviceName
                timeText: page.viewModel.timeText
            }
            Loader {
                objectName: "cardContentLoader"
                Layout.fillWidth: true
                // The tiles go with the content view: showing it again loads them again.
                active: !page.viewModel.editing
                visible: active

                sourceComponent: CardContent {
                    viewModel: page.viewModel
                    app: page.app
                    vault: page.vault
                }
            }
            Loader {
                objectName: "cardEditorLoader"
                Layout.fillWidth: true
                active: page.viewModel.editing
                visible: active

                sourceComponent: CardEditor {
                    viewModel: page.viewModel
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 8
                implicitHeight: 1
                color: Theme.outlineVariant
            }
            Text {
                text: qsTr("Revision history")
                font.pixelSize: Metrics.fontHeading
                font.weight: Font.DemiBold
                color: Theme.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            BusyIndicator {
                objectName: "revisionHistoryProgress"
                Layout.alignment: Qt.AlignHCenter
                visible: page.viewModel.historyState === CardDetailPageModel.Loading
                running: visible
            }
            Text {
                objectName: "revisionHistoryError"
                Layout.fillWidth: true
                visible: page.viewModel.historyState === CardDetailPageModel.Failed
                text: qsTr("Failed to load revision history.")
                font.pixelSize: Metrics.fontBody
                color: Theme.error
                wrapMode: Text.Wrap
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            RevisionHistory {
                Layout.fillWidth: true
                visible: page.viewModel.historyState === CardDetailPageModel.Ready
                viewModel: page.viewModel
            }
        }
    }

    DiscardChangesDialog {
        text: qsTr("You have unsaved changes. Switching revision will discard them.")
        visible: page.viewModel.confirmingDiscard

        onDiscardClicked: page.viewModel.discardChanges()
        onCancelClicked: page.viewModel.keepEditing()
        onClosed: page.viewModel.keepEditing()
    }
    LeaveGuard {
        id: leaveGuard
    }
    Shortcut {
        objectName: "cardEditShortcut"
        sequence: "Ctrl+E"
        enabled: page.StackView.status === StackView.Active && !page.viewModel.editing
        onActivated: page.viewModel.startEditing()
    }
    Shortcut {
        objectName: "cardSaveShortcut"
        sequence: StandardKey.Save
        enabled: page.StackView.status === StackView.Active && page.viewModel.editing
                 && !page.viewModel.confirmingDiscard && !leaveGuard.visible
        onActivated: page.viewModel.save()
    }
}
