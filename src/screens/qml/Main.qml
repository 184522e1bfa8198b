import QtQuick
import QtQuick.Controls.Basic
import Somvale.Screens

// The one window: the home page at the root of a stack of settings pages, and the alarm bar over the
// bottom of whatever page shows while the siren sounds.
ApplicationWindow {
    id: window
    required property GuardSurface surface
    required property ScreenFacts facts

    width: 430
    height: 900
    visible: true
    title: words.appName
    color: Theme.page(window.surface.whiteScreenActive)

    Catalogue {
        id: words
        language: window.surface.language
    }

    // Opens one settings page by its route name: "status", "baseline" or "logs".
    function openRoute(route: string) {
        const pages = { "status": statusPage, "baseline": samplesPage, "logs": logPage }
        const page = pages[route]
        if (page)
            stack.push(page)
    }
    // Back to the home page.
    function closePages() {
        stack.pop(null)
    }

    StackView {
        id: stack
        objectName: "stack"
        anchors.fill: parent
        initialItem: HomePage {
            surface: window.surface
            facts: window.facts
            onOpenRoute: route => window.openRoute(route)
        }
    }

    Component {
        id: statusPage
        DeviceStatusPage {
            surface: window.surface
            facts: window.facts
            onBack: stack.pop()
        }
    }
    Component {
        id: samplesPage
        SamplePhotosPage {
            surface: window.surface
            facts: window.facts
            onBack: stack.pop()
        }
    }
    Component {
        id: logPage
        LogPage {
            surface: window.surface
            facts: window.facts
            onBack: stack.pop()
        }
    }

    Loader {
        id: alarm
        objectName: "home.alarmBar"
        active: window.surface.alarming
        z: 10
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.bottomMargin: 8
        sourceComponent: AlarmBar {
            surface: window.surface
            tr: words
        }
    }
}
