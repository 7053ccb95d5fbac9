import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvane.Features
import Corvane.Ui

// The window: one navigation stack whose first page follows the bootstrap, and the snackbar.
ApplicationWindow {
    id: window

    required property AppModel app
    // "Discard" was answered for the close button: the next close goes through.
    property bool closeConfirmed: false

    // Pushes a full page on the navigation stack.
    function pushPage(component, properties) {
        return stack.push(component, properties)
    }
    // Takes `page` and whatever was pushed above it off the stack; nothing when it is gone.
    function closePage(page) {
        if (stack.find(item => item === page) === null)
            return
        if (stack.currentItem !== page)
            stack.pop(page)
        stack.pop()
    }
    // Leaves `page` as Esc and Back do: a page holding unsaved work (`requestLeave`) asks first.
    function leavePage(page) {
        if (typeof page.requestLeave === "function")
            page.requestLeave(() => closePage(page))
        else
            closePage(page)
    }
    // The topmost page whose work would be lost; null when none.
    function pageWithUnsavedWork() {
        for (let i = stack.depth - 1; i > 0; --i) {
            const page = stack.get(i, StackView.DontLoad)
            if (page && typeof page.hasUnsavedChanges === "function" && page.hasUnsavedChanges())
                return page
        }
        return null
    }
    // Back to the first page, the application's home.
    function popToFirst() {
        stack.pop(null)
    }
    // A transient message; with `actionText`, a button that runs `action` and closes it.
    function showMessage(text, actionText, action) {
        snackbar.show(text, actionText, action)
    }

    title: qsTr("corvane")
    width: 1280
    height: 720
    color: Theme.surface
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.primary
    Material.primary: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.onSurface

    Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

    // The close button on unsaved work: back to that page, which asks; "Discard" closes.
    onClosing: (close) => {
        const page = closeConfirmed ? null : pageWithUnsavedWork()
        if (!page)
            return
        close.accepted = false
        if (stack.currentItem !== page)
            stack.pop(page)
        page.requestLeave(() => {
            closeConfirmed = true
            window.close()
        })
    }

    StackView {
        id: stack

        objectName: "stack"
        anchors.fill: parent
        focus: true
        initialItem: home

        Keys.onEscapePressed: (event) => {
            if (stack.depth > 1) {
                window.leavePage(stack.currentItem)
                event.accepted = true
            }
        }
    }

    Component {
        id: home

        // The page the bootstrap chose; rebuilt whenever it changes.
        Loader {
            objectName: "home"
            focus: true
            sourceComponent: {
                switch (window.app.page) {
                case AppModel.Error: return errorPage
                case AppModel.Welcome: return welcomePage
                case AppModel.Workspace: return workspacePage
                default: return startupPage
                }
            }
        }
    }

    Component {
        id: startupPage

        StartupPage {}
    }
    Component {
        id: errorPage

        ErrorPage {
            description: window.app.errorText
            onRetryRequested: window.app.requestRetry()
        }
    }
    Component {
        id: welcomePage

        WelcomePage {
            app: window.app
        }
    }
    Component {
        id: workspacePage

        VaultsWork {
            app: window.app
        }
    }

    Snackbar {
        id: snackbar
    }
}
