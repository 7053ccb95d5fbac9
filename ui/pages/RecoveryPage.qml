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
    Accessible.name: page.viewModel.title

    readonly property RecoveryPageModel viewModel: RecoveryPageModel {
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
        title: page.viewModel.title
        onBackRequested: page.StackView.view.pop()
    }

    Flickable {
        id: scroller

        objectName: "recoveryScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, content.implicitHeight + 2 * Metrics.pageMargin)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        Column {
            id: content

            objectName: "recoveryContent"
            anchors.centerIn: parent
            width: Metrics.recoveryContentWidth(page.width)

            RecoveryIntroView {
                width: parent.width
                visible: page.viewModel.mode === RecoveryPageModel.Create && !page.viewModel.hasPhrase
                viewModel: page.viewModel
            }
            RecoveryPhraseView {
                width: parent.width
                visible: page.viewModel.mode === RecoveryPageModel.Create && page.viewModel.hasPhrase
                viewModel: page.viewModel
            }
            RecoveryRestoreView {
                width: parent.width
                visible: page.viewModel.mode === RecoveryPageModel.Restore
                viewModel: page.viewModel
            }
        }
    }

    RecoverySafetyDialog {
        viewModel: page.viewModel
    }
}
