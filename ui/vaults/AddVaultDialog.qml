import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Features
import Corvane.Ui

// Asks for a new vault's name. "Save" and Enter create the vault from the trimmed name; a blank
// name keeps the dialog open.
AppDialog {
    id: dialog

    property VaultsWorkModel model

    function save() {
        if (dialog.model._createVault(nameField.text))
            dialog.close()
    }

    objectName: "addVaultDialog"
    title: "Add a vault"
    width: Math.min(parent ? parent.width - 48 : 420, 420)
    onAboutToShow: nameField.clear()
    onOpened: nameField.forceActiveFocus()

    contentItem: OutlinedField {
        id: nameField

        objectName: "vaultNameField"
        label: "Vault name"
        placeholderText: "e.g. Personal"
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
            Layout.bottomMargin: 20
            text: "Cancel"
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "addVaultSaveButton"
            Layout.bottomMargin: 20
            Layout.rightMargin: 24
            text: "Save"
            onClicked: dialog.save()
        }
    }
}
