import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Somvale.Screens

// The one window: the home page at the root of a stack of settings pages, and the alarm bar over the
// bottom of whatever page shows from an alarm's start to the end of its night (quiet once the sound is
// stopped). Closing it during a night asks first.
ApplicationWindow {
    id: window
    required property GuardSurface surface
    required property ScreenFacts facts

    // Opened at a size that fits the screen it opens on; never smaller than the docked button and the
    // alarm bar need.
    readonly property size firstSize: WindowFit.firstSizeFor(window)
    width: window.firstSize.width
    height: window.firstSize.height
    minimumWidth: WindowFit.minimumSize.width
    minimumHeight: WindowFit.minimumSize.height
    visible: true
    title: words.appName
    color: Theme.page(window.surface.whiteScreenActive)

    Catalogue {
        id: words
        language: window.surface.language
    }

    // Set once "stop and quit" was chosen: the night is stopped as the Stop button does, then the window
    // closes for good (quit signals never come here: they end the program at once).
    property bool stoppingToQuit: false
    onClosing: close => {
        if (window.surface.phase === GuardSurface.Guarding && !window.stoppingToQuit) {
            close.accepted = false
            closeQuestion.open()
        }
    }
    function closeOnceStopped() {
        if (window.stoppingToQuit && !window.surface.busy && window.surface.phase !== GuardSurface.Guarding)
            window.close()
    }
    Connections {
        target: window.surface
        enabled: window.stoppingToQuit
        function onBusyChanged() { window.closeOnceStopped() }
        function onPhaseChanged() { window.closeOnceStopped() }
    }
    CloseQuestion {
        id: closeQuestion
        tr: words
        onStopAndQuit: {
            window.stoppingToQuit = true
            window.surface.stop()
            window.closeOnceStopped()
        }
    }

    // The bottom of the window is the alarm's from its start to the end of its night.
    AlarmPlace {
        id: alarmPlace
        surface: window.surface
        facts: window.facts
    }
    // The height at the bottom of every page that the alarm bar lies over while it shows.
    readonly property real alarmCovers: alarm.item ? alarm.height + alarm.anchors.bottomMargin : 0

    // Opens one settings page by its route name: "status", "baseline" or "logs". The page gets its inputs
    // with the push, so the page components below refer to nothing outside themselves.
    function openRoute(route: string) {
        const pages = { "status": statusPage, "baseline": samplesPage, "logs": logPage }
        const page = pages[route]
        if (!page)
            return
        const pushed = stack.push(page, { "surface": window.surface, "facts": window.facts })
        pushed.back.connect(() => stack.pop())
        pushed.coveredHeight = Qt.binding(() => window.alarmCovers)
    }
    // Back to the home page.
    function closePages() {
        stack.pop(null)
    }

    // Return and Enter press the focused button, as Space does.
    function pressFocused(event: KeyEvent) {
        const target = window.activeFocusItem as T.AbstractButton
        if (!target || !target.enabled || event.isAutoRepeat)
            return
        event.accepted = true
        if (target.checkable) {
            target.toggle()
            target.toggled()
        }
        target.clicked()
    }

    StackView {
        id: stack
        objectName: "stack"
        anchors.fill: parent
        Keys.onReturnPressed: event => window.pressFocused(event)
        Keys.onEnterPressed: event => window.pressFocused(event)
        initialItem: HomePage {
            surface: window.surface
            facts: window.facts
            // The alarm bar lies over the bottom of the page; the start/stop button leaves it room.
            coveredHeight: window.alarmCovers
            onOpenRoute: route => window.openRoute(route)
        }
    }

    Component {
        id: statusPage
        DeviceStatusPage {}
    }
    Component {
        id: samplesPage
        SamplePhotosPage {}
    }
    Component {
        id: logPage
        LogPage {}
    }

    Loader {
        id: alarm
        objectName: "home.alarmBar"
        active: alarmPlace.held
        z: 10
        width: Math.min(parent.width - 24, Theme.contentWidth)
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        Keys.onReturnPressed: event => window.pressFocused(event)
        Keys.onEnterPressed: event => window.pressFocused(event)
        // Made from its file with its inputs, so the loaded bar refers to nothing outside itself.
        Component.onCompleted: alarm.setSource("components/AlarmBar.qml", { "surface": window.surface, "tr": words })
    }
}
