import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// Gives the device its identity: from a new phrase (create) or from typed words (restore).
Page {
    id: page

    property AppModel app
    property int mode: RecoveryPageModel.Create

    objectName: "recoveryPage"
    focus: true
    Accessible.name: recovery.title

    RecoveryPageModel {
        id: recovery

        app: page.app
        mode: page.mode

        onMessage: (text) => page.ApplicationWindow.window.showMessage(text)
        onHandedOver: page.ApplicationWindow.window.popToFirst()
    }

    background: Rectangle {
        color: Theme.surface

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
    }
    header: RecoveryAppBar {
        title: recovery.title
        onBackRequested: page.StackView.view.pop()
    }

    Flickable {
        id: scroller

        objectName: "recoveryScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, content.implicitHeight + 2 * 24)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        Column {
            id: content

            objectName: "recoveryContent"
            anchors.centerIn: parent
            width: recovery.contentWidth(page.width)

            RecoveryIntroView {
                width: parent.width
                visible: recovery.mode === RecoveryPageModel.Create && !recovery.hasPhrase
                viewModel: recovery
            }
            RecoveryPhraseView {
                width: parent.width
                visible: recovery.mode === RecoveryPageModel.Create && recovery.hasPhrase
                viewModel: recovery
            }
            RecoveryRestoreView {
                width: parent.width
                visible: recovery.mode === RecoveryPageModel.Restore
                viewModel: recovery
            }
        }
    }

    RecoverySafetyDialog {
        viewModel: recovery
    }
}
