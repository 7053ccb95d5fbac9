import QtQuick
import QtQuick.Controls
import Corvane.Features
import Corvane.Ui

// The frame of our modal dialogs: rounded, on the surface colour, centred over the window.
// Closing it without a button counts as no (`accepted` stays false).
Dialog {
    id: dialog

    modal: true
    anchors.centerIn: parent
    parent: Overlay.overlay
    padding: Metrics.dialogPadding
    topPadding: 20
    width: Math.min(parent ? parent.width - 2 * Metrics.pageMargin : 400, implicitWidth)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        // A popup is no item: the frame carries the dialog's accessible role and name.
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title
        radius: 24
        color: Theme.surfaceContainerHigh
        border.width: 1
        border.color: Theme.outlineVariant
    }
    header: Text {
        visible: dialog.title !== ""
        text: dialog.title
        leftPadding: Metrics.dialogPadding
        rightPadding: Metrics.dialogPadding
        topPadding: Metrics.dialogPadding
        font.pixelSize: Metrics.fontTitle
        color: Theme.onSurface
        wrapMode: Text.Wrap
    }
    Overlay.modal: Rectangle {
        color: Qt.alpha("black", 0.4)
    }
}
