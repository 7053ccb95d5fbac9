import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// Asks for a new vault's name. "Save" and Enter create the vault from the trimmed name; a blank
// name keeps the dialog open.
AppDialog {
    id: dialog

    property VaultsWorkModel viewModel

    function save() {
        if (dialog.viewModel._createVault(nameField.text))
            dialog.close()
    }

    objectName: "addVaultDialog"
    title: qsTr("Add a vault")
    width: Metrics.dialogWidth(parent, 420)
    onAboutToShow: nameField.clear()
    onOpened: nameField.forceActiveFocus()

    contentItem: OutlinedField {
        id: nameField

        objectName: "vaultNameField"
        label: qsTr("Vault name")
        placeholderText: qsTr("e.g. Personal")
        // Qt has no hint for capitalising each word; input methods that offer it do so by
        // default where prediction is off.
        inputMethodHints: Qt.ImhNoPredictiveText
        onAccepted: dialog.save()
    }
    footer: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        FlatButton {
            objectName: "addVaultCancelButton"
            Layout.bottomMargin: Metrics.dialogFooterBottom
            text: qsTr("Cancel")
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "addVaultSaveButton"
            Layout.bottomMargin: Metrics.dialogFooterBottom
            Layout.rightMargin: Metrics.dialogPadding
            text: qsTr("Save")
            onClicked: dialog.save()
        }
    }
}
