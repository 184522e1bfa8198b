import QtQuick
import QtTest
import Somvale.Screens
import Somvale.Testing

// The window as a whole: the home page at launch, the stack of settings pages and the alarm bar over them.
ScreensTestCase {
    name: "Main"

    function test_launchShowsTheIdleHome() {
        makeWindow()
        expectShown(["home.header", "home.status", "home.aimPreview", "home.start", "home.footnote",
                     "home.settings", "home.version"],
                    ["home.longWear", "home.captureCard", "home.gatewayQuota", "home.permissionNote",
                     "home.roundNote", "home.volumeWarning", "home.torchError", "home.resumeBlock"])
        compare(item("home.alarmBar").item, null)
        compare(item("home.version").text, "Somvale 1.3 (27)")
    }

    function test_routesPushOnePageEach_data() {
        return [
            { tag: "status", button: "settings.route.status", page: "page.status" },
            { tag: "baseline", button: "settings.route.baseline", page: "page.baseline" },
            { tag: "logs", button: "settings.route.logs", page: "page.logs" },
        ]
    }
    function test_routesPushOnePageEach(data) {
        makeWindow()
        openSettings()
        reveal(data.button)
        tap(data.button)
        const stack = item("stack")
        tryCompare(stack, "depth", 2)
        compare(stack.currentItem.objectName, data.page)
        tryCompare(stack, "busy", false)
        tap("page.back")
        tryCompare(stack, "depth", 1)
    }

    function test_alarmBarLiesOverAPushedPage() {
        makeWindow()
        window.openRoute("status")
        tryCompare(item("stack"), "busy", false)
        surface.set("alarming", true)
        surface.set("headline", "Mask may be off")
        const bar = item("home.alarmBar").item
        verify(bar !== null)
        verify(bar.visible)
        // The bar is drawn on top of the page, at the bottom of the window.
        const barTop = bar.mapToItem(window.contentItem, 0, 0).y
        verify(barTop > window.height / 2)
        compare(colourAt(bar, 6, 4), String(Theme.alarmRed))
        compare(findChild(bar, "alarm.stopSound").text, "停止铃声")
        mouseClick(findChild(bar, "alarm.stopSound"))
        mouseClick(findChild(bar, "alarm.stopSound"))
        compare(surface.count("acknowledgeAlarm"), 2)
        surface.set("alarming", false)
        compare(item("home.alarmBar").item, null)
    }
}
