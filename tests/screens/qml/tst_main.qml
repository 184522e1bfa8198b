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

    // Every control that takes focus has a name a screen reader can say, on the home page in its
    // states and on each settings page.
    function test_everyControlHasAName_data() {
        return [
            { tag: "idle home", set: { permissionNote: "" }, route: "",
              reaches: ["home.aimPreview", "home.start", "settings.toggle", "settings.language.zh",
                        "settings.language.en", "settings.fill.front", "settings.fill.rear", "settings.interval",
                        "settings.brightness", "settings.torch", "settings.torchLevel", "settings.route.status",
                        "settings.route.baseline", "settings.route.logs", "settings.mic", "settings.notify"] },
            { tag: "alarm in a paused night",
              set: { phase: GuardSurface.Guarding, alarming: true, uploadEnabled: false, resumeRemaining: 2,
                     headline: "Mask may be off" }, route: "",
              reaches: ["home.start", "home.resumeUpload", "alarm.stopSound"] },
            { tag: "status page", set: {}, route: "status", reaches: ["page.back"] },
            { tag: "sample photos page", set: {}, route: "baseline",
              reaches: ["page.back", "samples.refresh", "samples.take"] },
            { tag: "log page", set: {}, route: "logs", reaches: ["page.back"] },
        ]
    }
    function test_everyControlHasAName(data) {
        for (const key in data.set)
            surface.set(key, data.set[key])
        makeWindow()
        if (data.route !== "") {
            window.openRoute(data.route)
            tryCompare(item("stack"), "busy", false)
        }
        const controls = focusableControls(window.contentItem)
        for (const name of data.reaches)
            verify(controls.all.indexOf(name) >= 0, name + " is among the controls walked")
        compare(controls.nameless, [])
    }

    // The main button of each phase shows whole without scrolling, above the alarm bar while it rings,
    // at a narrow, the usual and a maximised window, in both languages.
    function test_mainButtonInReach_data() {
        const phases = [
            { tag: "settle", set: { phase: GuardSurface.Guarding, settling: true, showsAimPreview: true,
                                    headline: "Lie down with the mask on (42s left)",
                                    volumeWarning: "Media volume is about 20%. Turn it up or the alarm may not wake you." } },
            { tag: "alarm", set: { phase: GuardSurface.Guarding, alarming: true, showsAimPreview: false,
                                   headline: "Mask may be off" } },
            { tag: "after wake", set: { phase: GuardSurface.LeftForeground, headline: "Ended when the computer slept" } },
        ]
        const sizes = [[320, 640], [430, 900], [1280, 800]]
        const rows = []
        for (const phase of phases)
            for (const size of sizes)
                for (const language of [GuardSurface.Zh, GuardSurface.En])
                    rows.push({ tag: phase.tag + " " + size[0] + (language === GuardSurface.En ? " en" : " zh"),
                                set: phase.set, width: size[0], height: size[1], language: language })
        return rows
    }
    function test_mainButtonInReach(data) {
        surface.set("language", data.language)
        for (const key in data.set)
            surface.set(key, data.set[key])
        makeWindow()
        window.width = data.width
        window.height = data.height
        wait(20)
        const button = item("home.start")
        const top = button.mapToItem(window.contentItem, 0, 0).y
        verify(top >= 0, "button top " + top)
        let limit = window.height
        const bar = item("home.alarmBar").item
        if (data.set.alarming) {
            verify(bar !== null)
            limit = bar.mapToItem(window.contentItem, 0, 0).y
        }
        verify(top + button.height <= limit, "button bottom " + (top + button.height) + " above " + limit)
        // In a wide window the controls keep a readable width, centred.
        verify(button.width <= Theme.contentWidth)
        fuzzyCompare(button.mapToItem(window.contentItem, 0, 0).x + button.width / 2, window.width / 2, 1)
        if (bar)
            verify(bar.width <= Theme.contentWidth)
    }

    // Outside a night the window closes at once; during one it asks first.
    function test_closeOutsideANightClosesAtOnce_data() {
        return [
            { tag: "idle", phase: GuardSurface.Idle },
            { tag: "stopped", phase: GuardSurface.Stopped },
            { tag: "after wake", phase: GuardSurface.LeftForeground },
        ]
    }
    function test_closeOutsideANightClosesAtOnce(data) {
        surface.set("phase", data.phase)
        makeWindow()
        window.close()
        verify(!window.visible)
        verify(!item("close.question").visible)
        compare(surface.callLog(), [])
    }

    function test_closeDuringANightAsks_data() {
        return [
            { tag: "zh", language: GuardSurface.Zh, title: "正在守护", keep: "继续守护", quit: "停止并退出" },
            { tag: "en", language: GuardSurface.En, title: "A night is being guarded", keep: "Keep guarding",
              quit: "Stop and quit" },
        ]
    }
    function test_closeDuringANightAsks(data) {
        surface.set("language", data.language)
        surface.set("phase", GuardSurface.Guarding)
        makeWindow()
        const question = item("close.question")
        window.close()
        verify(window.visible)
        tryCompare(question, "opened", true)
        compare(item("close.title").text, data.title)
        compare(item("close.keepGuarding").text, data.keep)
        compare(item("close.stopAndQuit").text, data.quit)
        // Keep guarding is the default: Return answers it.
        verify(item("close.keepGuarding").activeFocus)
        keyClick(Qt.Key_Return)
        tryCompare(question, "visible", false)
        verify(window.visible)
        compare(surface.callLog(), [])
        // Escape keeps guarding too.
        window.close()
        tryCompare(question, "opened", true)
        keyClick(Qt.Key_Escape)
        tryCompare(question, "visible", false)
        verify(window.visible)
        compare(surface.callLog(), [])
        // Stop and quit stops the night the Stop button's way, and closes the window once it has stopped.
        surface.holdOperations()
        window.close()
        tryCompare(question, "opened", true)
        mouseClick(item("close.stopAndQuit"))
        tryVerify(() => surface.callLog().length > 0)
        compare(surface.callLog(), ["stop"])
        verify(window.visible)
        surface.releaseOperations()
        tryCompare(window, "visible", false)
        compare(surface.phase, GuardSurface.Stopped)
    }

    // The close question answers the keyboard too: Tab moves to "Stop and quit", Return chooses it.
    function test_closeQuestionByKeyboard() {
        surface.set("phase", GuardSurface.Guarding)
        makeWindow()
        window.requestActivate()
        tryVerify(() => window.active)
        window.close()
        tryCompare(item("close.question"), "opened", true)
        keyClick(Qt.Key_Tab)
        verify(item("close.stopAndQuit").activeFocus)
        verify(findChild(item("close.stopAndQuit"), "focusRing").visible)
        keyClick(Qt.Key_Return)
        tryVerify(() => surface.count("stop") === 1)
        tryCompare(window, "visible", false)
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
        // The bar shows the controller's headline, not its detail, and follows it.
        compare(findChild(bar, "alarm.headline").text, "Mask may be off")
        surface.set("headline", "可能脱落·请戴回")
        compare(findChild(bar, "alarm.headline").text, "可能脱落·请戴回")
        compare(findChild(bar, "alarm.stopSound").text, "停止铃声")
        // The page's end scrolls clear of the bar: its footnote can lie whole above it.
        const footnote = findChild(item("stack").currentItem, "page.footnote")
        const scroll = footnote.parent.parent.parent
        tryVerify(() => {
            scroll.contentY = Math.max(0, scroll.contentHeight - scroll.height)
            const bottom = footnote.mapToItem(window.contentItem, 0, 0).y + footnote.height
            return bottom <= bar.mapToItem(window.contentItem, 0, 0).y
        }, 2000, "the page's end above the bar")
        mouseClick(findChild(bar, "alarm.stopSound"))
        mouseClick(findChild(bar, "alarm.stopSound"))
        compare(surface.count("acknowledgeAlarm"), 2)
        surface.set("alarming", false)
        compare(item("home.alarmBar").item, null)
    }

    // The window opens whole on the screen it opens on (the test's screen is smaller than the usual
    // 430x900), and cannot be made smaller than the docked button and the alarm bar need.
    function test_firstSizeFitsTheScreen() {
        makeWindow()
        const free = WindowFit.firstSizeFor(window)
        verify(Screen.desktopAvailableHeight < 900 + 48, "a screen too small for the usual height")
        compare(window.width, free.width)
        compare(window.height, free.height)
        verify(window.height + 48 <= Screen.desktopAvailableHeight)
        verify(window.width <= 430)
        compare(window.minimumWidth, WindowFit.minimumSize.width)
        compare(window.minimumHeight, WindowFit.minimumSize.height)
        // At the least size the docked button and, in an alarm, the bar and its button lie whole in it.
        window.width = window.minimumWidth
        window.height = window.minimumHeight
        surface.set("phase", GuardSurface.Guarding)
        surface.set("alarming", true)
        surface.set("headline", "Mask may be off. Put it back on")
        wait(20)
        for (const target of [item("home.start"), item("home.alarmBar").item]) {
            const at = target.mapToItem(window.contentItem, 0, 0)
            verify(at.y >= 0 && at.y + target.height <= window.height)
            verify(at.x >= 0 && at.x + target.width <= window.width)
        }
    }
}
