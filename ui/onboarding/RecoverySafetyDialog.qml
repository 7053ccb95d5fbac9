import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// Three questions before the identity is made; only its buttons close it.
AppDialog {
    id: dialog

    required property RecoveryPageModel viewModel

    objectName: "safetyDialog"
    title: qsTr("Keep your recovery phrase safe")
    width: Metrics.dialogWidth(parent, 440)
    visible: viewModel.confirming
    focus: true
    closePolicy: Popup.NoAutoClose

    // Enter answers yes to each question, also after "Not yet" took the focus last time.
    onOpened: nextButton.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 20

        Text {
            objectName: "safetyQuestion"
            Layout.fillWidth: true
            text: dialog.viewModel.safetyQuestion
            font.pixelSize: Metrics.fontBodyLarge
            color: Theme.onSurface
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Repeater {
                model: 3

                Rectangle {
                    required property int index

                    Layout.fillWidth: true
                    Layout.preferredHeight: 4
                    radius: 2
                    color: index === dialog.viewModel.safetyStep ? Theme.primary
                                                                 : Theme.outlineVariant
                    Accessible.ignored: true
                }
            }
        }
    }
    footer: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        FlatButton {
            objectName: "safetyNotYetButton"
            Layout.bottomMargin: Metrics.dialogFooterBottom
            text: qsTr("Not yet")
            onClicked: dialog.viewModel.safetyNotYet()
        }
        FilledButton {
            id: nextButton

            objectName: "safetyNextButton"
            Layout.rightMargin: Metrics.dialogPadding
            Layout.bottomMargin: Metrics.dialogFooterBottom
            text: dialog.viewModel.safetyButtonText
            focus: true
            onClicked: dialog.viewModel.safetyNext()
        }
    }
}
