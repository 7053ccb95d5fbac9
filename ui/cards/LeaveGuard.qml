import QtQuick
import Corvane.Ui

// Asks before a page with unsaved work is left: Esc, Back and the window's close button all
// come through `ask`, so nothing typed is dropped without a "Discard".
DiscardChangesDialog {
    id: guard

    // What runs on "Discard"; cleared whichever way the dialog closes.
    property var pendingLeave: null

    function ask(unsaved, leave) {
        if (!unsaved) {
            leave()
            return
        }
        pendingLeave = leave
        open()
    }

    objectName: "leaveDialog"
    text: qsTr("You have unsaved changes. Leaving will discard them.")

    onDiscardClicked: {
        const leave = pendingLeave
        pendingLeave = null
        close()
        if (leave)
            leave()
    }
    onCancelClicked: close()
    onClosed: pendingLeave = null
}
