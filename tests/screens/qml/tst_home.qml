import QtQuick
import QtTest
import Somvale.Screens
import Somvale.Testing

// The home screen: which children show for each state, what each tap calls, and the two looks.
ScreensTestCase {
    name: "Home"

    readonly property var cardRows: ["home.capture.time", "home.capture.result", "home.capture.latency",
        "home.capture.reason", "home.classifyRetry", "home.capture.first", "home.judgmentAge",
        "home.capture.snore", "home.capture.upload", "home.capture.thumbnail"]

    function test_captureCard_data() {
        return [
            { tag: "idle without readout", set: {}, card: false, rows: [] },
            { tag: "idle with a sample photo only", set: { lastThumbnail: "red" }, card: false, rows: [] },
            { tag: "guarding before the first still", set: { phase: GuardSurface.Guarding },
              card: true, rows: ["home.capture.first", "home.capture.snore", "home.capture.upload"] },
            { tag: "guarding, relay capped", set: { phase: GuardSurface.Guarding, relayClassifyCapped: true },
              card: true, rows: ["home.classifyRetry", "home.capture.snore", "home.capture.upload"] },
            { tag: "guarding with a readout",
              set: { phase: GuardSurface.Guarding, lastReadout: true, displayReason: "Cloud: mask on",
                     judgmentAgeSeconds: 0, lastThumbnail: "red" },
              card: true, rows: ["home.capture.time", "home.capture.result", "home.capture.latency",
                                 "home.capture.reason", "home.judgmentAge", "home.capture.snore",
                                 "home.capture.upload", "home.capture.thumbnail"] },
            { tag: "guarding, empty reason, no judgment yet",
              set: { phase: GuardSurface.Guarding, lastReadout: true, displayReason: "", judgmentAgeSeconds: -1 },
              card: true, rows: ["home.capture.time", "home.capture.result", "home.capture.latency",
                                 "home.capture.snore", "home.capture.upload"] },
            { tag: "stopped with a readout",
              set: { phase: GuardSurface.Stopped, lastReadout: true, displayReason: "Cloud: mask on",
                     judgmentAgeSeconds: 4, lastThumbnail: "red" },
              card: true, rows: ["home.capture.time", "home.capture.result", "home.capture.latency",
                                 "home.capture.thumbnail"] },
        ]
    }
    function test_captureCard(data) {
        for (const key in data.set)
            surface.set(key, data.set[key])
        makeWindow()
        compare(shown("home.captureCard"), data.card)
        if (!data.card)
            return
        expectShown(data.rows, cardRows.filter(name => data.rows.indexOf(name) < 0))
    }

    function test_cardTexts() {
        surface.set("language", GuardSurface.En)
        surface.set("phase", GuardSurface.Guarding)
        surface.set("lastReadout", true)
        surface.set("displayResult", " ")
        surface.set("judgmentAgeSeconds", 12)
        surface.set("watchdogStale", true)
        makeWindow()
        compare(item("home.capture.time").text, "Captured: 23:41:07.250")
        // A blank result shows as unknown.
        compare(item("home.capture.result").text, "Result: Unknown")
        compare(item("home.capture.latency").text, "Judge 850 ms · Capture to judge 900 ms · Round 1200 ms")
        compare(item("home.judgmentAge").text, "Last result 12s ago")
        for (const name of ["home.capture.time", "home.capture.latency", "home.judgmentAge"])
            verifyFigures(name)
        compare(item("home.judgmentAge").font.bold, true)
        compare(String(item("home.judgmentAge").color), String(Theme.staleRed))
        surface.set("whiteScreenActive", true)
        compare(String(item("home.judgmentAge").color), String(Theme.staleRed))
        surface.set("watchdogStale", false)
        compare(item("home.judgmentAge").font.bold, false)
        // What leaves the computer follows whether a cloud is configured.
        compare(item("home.capture.upload").text,
                "Only a black, white, or badly blurred frame stays off the cloud. An uncertain frame is still "
                + "sent. Ten mask-off results in a row stop uploads. Audio stays on this computer.")
        surface.set("cloudConfigured", false)
        surface.set("snoreListens", true)
        compare(item("home.capture.upload").text,
                "No MiniMax key, so photos are not uploaded and the cloud cannot judge them. A confirmed snore "
                + "can still alarm.")
        // Without a listening microphone the note promises no snore alarm.
        surface.set("snoreListens", false)
        compare(item("home.capture.upload").text,
                "No MiniMax key, so photos are not uploaded and the cloud cannot judge them.")
    }

    function test_notices_data() {
        const all = { gatewayQuotaLine: "quota", permissionNote: "", roundNote: "round", volumeWarning: "volume",
                      torchError: "torch", longWearNote: "long" }
        return [
            { tag: "rear mode shows every note", set: all, fill: GuardSurface.RearAmbient,
              shown: ["home.gatewayQuota", "home.permissionNote", "home.roundNote", "home.volumeWarning",
                      "home.torchError", "home.longWear"] },
            { tag: "front mode hides the torch error", set: all, fill: GuardSurface.FrontScreen,
              shown: ["home.gatewayQuota", "home.permissionNote", "home.roundNote", "home.volumeWarning",
                      "home.longWear"] },
            { tag: "no notes", set: {}, fill: GuardSurface.RearAmbient, shown: [] },
        ]
    }
    function test_notices(data) {
        for (const key in data.set)
            surface.set(key, data.set[key])
        surface.set("fillMode", data.fill)
        makeWindow()
        const names = ["home.gatewayQuota", "home.permissionNote", "home.roundNote", "home.volumeWarning",
                       "home.torchError", "home.longWear"]
        expectShown(data.shown, names.filter(name => data.shown.indexOf(name) < 0))
    }

    function test_aimWindow_data() {
        return [
            { tag: "idle: the button", set: {}, kind: "button" },
            { tag: "preview open", set: { showsAimPreview: true }, kind: "preview" },
            { tag: "night without preview", set: { phase: GuardSurface.Guarding }, kind: "none" },
            { tag: "settle minute preview", set: { phase: GuardSurface.Guarding, showsAimPreview: true },
              kind: "preview" },
        ]
    }
    function test_aimWindow(data) {
        for (const key in data.set)
            surface.set(key, data.set[key])
        makeWindow()
        compare(shown("home.aimPreview"), data.kind !== "none")
        compare(findChild(window.contentItem, "home.aimPreview.picture") !== null, data.kind === "preview")
        if (data.kind === "button") {
            tap("home.aimPreview")
            tryVerify(() => surface.count("openAimPreview") === 1)
        }
    }

    function test_startAndStop() {
        makeWindow()
        const button = item("home.start")
        compare(button.text, "开始守护")
        // The hint is the foreground limit, the footnote's text.
        compare(button.Accessible.description, item("home.footnote").text)
        verify(button.Accessible.description.length > 0)
        tap("home.start")
        tryCompare(button, "text", "停止守护")
        compare(surface.callLog(), ["start"])
        tap("home.start")
        tryCompare(button, "text", "开始守护")
        compare(surface.callLog(), ["start", "stop"])
        // Busy: drawn at 0.55 and not reacting.
        surface.set("busy", true)
        compare(button.enabled, false)
        compare(button.opacity, 0.55)
        mouseClick(button)
        wait(20)
        compare(surface.count("start"), 1)
    }

    function test_resumeBlock_data() {
        return [
            { tag: "paused with resumes", set: { uploadEnabled: false, resumeRemaining: 3 }, shown: true,
              enabled: true, text: "今晚还可恢复上传 3 次（中午重置）" },
            { tag: "paused, none left", set: { uploadEnabled: false, resumeRemaining: 0 }, shown: true,
              enabled: false, text: "今晚的恢复次数已用完。继续本机听鼾兜底，不再上传画面。" },
            { tag: "paused while busy", set: { uploadEnabled: false, resumeRemaining: 3, busy: true }, shown: true,
              enabled: false, text: "今晚还可恢复上传 3 次（中午重置）" },
            { tag: "paused without a cloud", set: { uploadEnabled: false, cloudConfigured: false }, shown: false },
            { tag: "uploads on", set: {}, shown: false },
        ]
    }
    function test_resumeBlock(data) {
        for (const key in data.set)
            surface.set(key, data.set[key])
        makeWindow()
        compare(shown("home.resumeBlock"), data.shown)
        if (!data.shown)
            return
        compare(item("home.resumeText").text, data.text)
        compare(item("home.resumeUpload").enabled, data.enabled)
        if (data.enabled) {
            reveal("home.resumeUpload")
            tap("home.resumeUpload")
            compare(surface.count("resumeUpload"), 1)
        }
    }

    function test_looks_data() {
        return [
            { tag: "dark, start", white: false, phase: GuardSurface.Idle, page: Theme.bg, fill: Theme.accent },
            { tag: "dark, stop", white: false, phase: GuardSurface.Guarding, page: Theme.bg, fill: Theme.bg },
            { tag: "white, start", white: true, phase: GuardSurface.Idle, page: "#ffffff", fill: Theme.ink },
            { tag: "white, stop", white: true, phase: GuardSurface.Guarding, page: "#ffffff", fill: Theme.ink },
        ]
    }
    function test_looks(data) {
        surface.set("whiteScreenActive", data.white)
        surface.set("phase", data.phase)
        makeWindow()
        compare(colourAt(window.contentItem, window.width - 3, 3), String(data.page))
        const button = reveal("home.start")
        compare(colourAt(button, button.width / 2, 10), String(data.fill))
        compare(String(item("home.headline").color), String(data.white ? Theme.ink : Theme.text))
    }

    function test_languageSwitchFollowsAtOnce() {
        makeWindow()
        compare(item("home.start").text, "开始守护")
        openSettings()
        reveal("settings.language.en")
        tap("settings.language.en")
        compare(surface.callLog(), ["setLanguage:en"])
        compare(item("home.start").text, "Start guard")
        compare(item("home.footnote").text.indexOf("Photos, mask checks, and the alarm go on while the window"), 0)
    }

    // Outside a night with nothing to judge a still, a warning says so before Start, with the reasons
    // and where the key goes, in the language shown; during a night the night's own warning says it.
    function test_noJudgeNotice_data() {
        return [
            { tag: "idle, en", phase: GuardSurface.Idle, cloud: false, language: GuardSurface.En, shown: true,
              parts: ["(secrets.json is ignored)", "put the MiniMax key in ~/.config/Somvale/secrets.json",
                      "readable by you only", "MINIMAX_API_KEY"] },
            { tag: "idle, zh", phase: GuardSurface.Idle, cloud: false, language: GuardSurface.Zh, shown: true,
              parts: ["（secrets.json is ignored）", "写进 ~/.config/Somvale/secrets.json", "只让本人可读"] },
            { tag: "stopped", phase: GuardSurface.Stopped, cloud: false, language: GuardSurface.En, shown: true,
              parts: ["~/.config/Somvale/secrets.json"] },
            { tag: "guarding", phase: GuardSurface.Guarding, cloud: false, language: GuardSurface.En, shown: false },
            { tag: "a cloud is configured", phase: GuardSurface.Idle, cloud: true, language: GuardSurface.En,
              shown: false },
        ]
    }
    function test_noJudgeNotice(data) {
        surface.set("language", data.language)
        surface.set("phase", data.phase)
        surface.set("cloudConfigured", data.cloud)
        surface.set("cloudProblem", "secrets.json is ignored")
        makeWindow()
        compare(shown("home.noJudgeNotice"), data.shown)
        if (!data.shown)
            return
        const text = item("home.noJudgeNotice.text").text
        for (const part of data.parts)
            verify(text.indexOf(part) >= 0, part + " in " + text)
        // Told where it cannot be missed: above the header, in view at launch, in the warning colours.
        const card = item("home.noJudgeNotice")
        verify(card.mapToItem(item("home.header"), 0, 0).y < 0)
        verify(card.mapToItem(item("home.scroll"), 0, 0).y >= 0)
        compare(String(card.color), String(Theme.warning(false)))
        // A key that arrives takes it away.
        surface.set("cloudConfigured", true)
        verify(!shown("home.noJudgeNotice"))
    }

    // The warnings of a night are drawn in colours of their own, apart from the plain notes, in both
    // looks; the plain notes keep the notice colours.
    function test_warningsLookLikeWarnings_data() {
        const rows = []
        for (const white of [false, true]) {
            const look = white ? "white" : "dark"
            rows.push({ tag: look + " night warning", white: white, name: "home.nightWarning", warning: true })
            rows.push({ tag: look + " volume", white: white, name: "home.volumeWarning", warning: true })
            rows.push({ tag: look + " camera", white: white, name: "home.permissionNote", warning: true })
            rows.push({ tag: look + " round note", white: white, name: "home.roundNote", warning: false })
        }
        return rows
    }
    function test_warningsLookLikeWarnings(data) {
        surface.set("phase", GuardSurface.Guarding)
        surface.set("whiteScreenActive", data.white)
        surface.set("nightWarning", "Nothing can wake you")
        surface.set("volumeWarning", "volume")
        surface.set("permissionNote", "camera")
        surface.set("roundNote", "round")
        makeWindow()
        const card = reveal(data.name)
        const text = item(data.name + ".text")
        verify(String(Theme.warning(data.white)) !== String(Theme.notice(data.white)))
        if (data.warning) {
            compare(String(card.color), String(Theme.warning(data.white)))
            compare(String(text.color), String(Theme.warningText(data.white)))
            compare(card.border.width > 0, true)
            compare(String(card.border.color), String(Theme.warningEdge(data.white)))
        } else {
            compare(String(card.color), String(Theme.notice(data.white)))
            compare(String(text.color), String(Theme.noticeText(data.white)))
            compare(card.border.width, 0)
        }
    }

    // A warning that appears while the page is scrolled elsewhere is brought into view, at the top of
    // the page as lower down among the notices.
    function test_warningComesIntoView_data() {
        return [
            { tag: "night warning", key: "nightWarning", name: "home.nightWarning" },
            { tag: "volume", key: "volumeWarning", name: "home.volumeWarning" },
            { tag: "camera", key: "permissionNote", name: "home.permissionNote" },
        ]
    }
    function test_warningComesIntoView(data) {
        surface.set("phase", GuardSurface.Guarding)
        surface.set("lastReadout", true)
        surface.set("lastThumbnail", "red")
        makeWindow()
        window.height = 560
        // Opened as a click would; this test is about the scroll, not the tap.
        item("settings.toggle").clicked()
        const scroll = item("home.scroll")
        tryVerify(() => scroll.contentHeight > 3 * scroll.height)
        scroll.contentY = scroll.contentHeight - scroll.height
        surface.set(data.key, "Nothing can notice a mask-off tonight")
        const card = item(data.name)
        tryVerify(() => {
            const top = card.mapToItem(scroll, 0, 0).y
            return top >= 0 && top + card.height <= scroll.height
        }, 2000, data.name + " in view")
    }

    // While the alarm sounds, "Stop the sound" is the control at the bottom and Stop guard is away from
    // it at the top, still in reach; after the alarm the dock is back at the bottom.
    function test_alarmButtonIsTheOneInReach_data() {
        const rows = []
        for (const size of [[320, 440], [430, 688], [430, 900], [960, 460], [1280, 800]])
            for (const language of [GuardSurface.Zh, GuardSurface.En])
                rows.push({ tag: size[0] + "x" + size[1] + (language === GuardSurface.En ? " en" : " zh"),
                            width: size[0], height: size[1], language: language })
        return rows
    }
    function test_alarmButtonIsTheOneInReach(data) {
        surface.set("language", data.language)
        surface.set("phase", GuardSurface.Guarding)
        surface.set("headline", data.language === GuardSurface.En ? "Mask may be off. Put it back on"
                                                                  : "可能脱落·请戴回")
        makeWindow()
        window.width = data.width
        window.height = data.height
        surface.set("alarming", true)
        wait(20)
        const root = window.contentItem
        const bar = item("home.alarmBar").item
        const stopSound = findChild(bar, "alarm.stopSound")
        const hero = item("home.start")
        const barTop = bar.mapToItem(root, 0, 0).y
        const soundTop = stopSound.mapToItem(root, 0, 0).y
        const heroTop = hero.mapToItem(root, 0, 0).y
        // The bar and its button lie whole on screen, at the bottom edge.
        verify(barTop >= 0)
        fuzzyCompare(barTop + bar.height, window.height - 8, 1)
        verify(soundTop + stopSound.height <= window.height)
        // Stop guard is whole on screen, in the top half, the bar's button in the bottom half.
        verify(heroTop >= 0, "hero top " + heroTop)
        verify(heroTop + hero.height <= window.height / 2, "hero bottom " + (heroTop + hero.height))
        verify(soundTop >= window.height / 2, "stop-sound top " + soundTop)
        verify(heroTop + hero.height < barTop)
        // Stop guard still stops the night.
        tap("home.start")
        tryVerify(() => surface.count("stop") === 1)
        // No alarm: the dock is back at the bottom, the page between the top and the dock.
        surface.set("alarming", false)
        wait(20)
        fuzzyCompare(item("home.dock").mapToItem(root, 0, 0).y + item("home.dock").height, window.height, 1)
        compare(item("home.scroll").mapToItem(root, 0, 0).y, 0)
    }

    // The keyboard silences the siren: the stop-sound button takes the focus when the alarm comes, even
    // from Stop guard, and Space, Return or Enter press it; the night goes on.
    function test_keyboardStopsTheSiren_data() {
        return [
            { tag: "space", key: Qt.Key_Space },
            { tag: "return", key: Qt.Key_Return },
            { tag: "enter", key: Qt.Key_Enter },
        ]
    }
    function test_keyboardStopsTheSiren(data) {
        surface.set("phase", GuardSurface.Guarding)
        makeWindow()
        window.requestActivate()
        tryVerify(() => window.active)
        const hero = item("home.start")
        for (let i = 0; i < 20 && !hero.activeFocus; ++i)
            keyClick(Qt.Key_Tab)
        verify(hero.activeFocus, "Tab reaches Stop guard")
        surface.set("alarming", true)
        const stopSound = findChild(item("home.alarmBar").item, "alarm.stopSound")
        tryVerify(() => stopSound.activeFocus)
        verify(findChild(stopSound, "focusRing").visible)
        keyClick(data.key)
        compare(surface.count("acknowledgeAlarm"), 1)
        compare(surface.count("stop"), 0)
    }

    // Tab goes through the home page's controls in reading order, down the page and then to the docked
    // button, each drawn with its focus ring and scrolled into view; Space and Return press the focused
    // button.
    function test_tabPath() {
        surface.set("language", GuardSurface.En)
        makeWindow()
        window.height = 560
        window.requestActivate()
        tryVerify(() => window.active)
        const scroll = item("home.scroll")
        const seen = []
        for (let i = 0; i < 40; ++i) {
            keyClick(Qt.Key_Tab)
            const focused = window.activeFocusItem
            verify(focused !== null)
            if (seen.length > 0 && focused.objectName === seen[0])
                break
            seen.push(focused.objectName)
            verify(findChild(focused, "focusRing").visible, focused.objectName + " shows its focus")
            if (focused.objectName === "settings.toggle" && !shown("settings.content"))
                keyClick(Qt.Key_Return)
            if (focused.objectName !== "home.start") {
                tryVerify(() => {
                    const top = focused.mapToItem(scroll, 0, 0).y
                    return top >= 0 && top + focused.height <= scroll.height
                }, 2000, focused.objectName + " in view")
            }
        }
        compare(seen.slice(0, 4), ["home.aimPreview", "settings.toggle", "settings.language.zh",
                                   "settings.language.en"])
        compare(seen[seen.length - 1], "home.start")
        for (const name of ["settings.fill.front", "settings.interval", "settings.route.status",
                            "settings.route.logs", "settings.mic", "settings.notify"])
            verify(seen.indexOf(name) > 0, name + " on the Tab path")
        // Reading order: each control lies below the one before it.
        let lastY = -1
        for (const name of seen.slice(0, seen.length - 1)) {
            const y = item(name).mapToItem(scroll.contentItem, 0, 0).y
            verify(y >= lastY, name + " below the control before it")
            lastY = y
        }
        // Space and Return press the focused button; the start's busy time does not take the focus away.
        const hero = item("home.start")
        while (!hero.activeFocus)
            keyClick(Qt.Key_Tab)
        surface.holdOperations()
        keyClick(Qt.Key_Return)
        tryVerify(() => surface.count("start") === 1)
        surface.set("busy", true)
        verify(!hero.activeFocus)
        surface.releaseOperations()
        surface.set("busy", false)
        tryCompare(hero, "text", "Stop guard")
        verify(hero.activeFocus)
        verify(findChild(hero, "focusRing").visible)
        keyClick(Qt.Key_Space)
        tryVerify(() => surface.count("stop") === 1)
        // An alarm that took the focus meanwhile keeps it.
        surface.set("busy", true)
        surface.set("alarming", true)
        surface.set("busy", false)
        tryVerify(() => findChild(item("home.alarmBar").item, "alarm.stopSound").activeFocus)
    }

    // A night whose alarm rings, in a window of the given size and language; the fake ends the alarm
    // when "Stop the sound" is pressed, as the controller does.
    function ringInANight(width, height, language) {
        surface.set("language", language)
        surface.set("phase", GuardSurface.Guarding)
        surface.set("uploadEnabled", false)
        surface.set("resumeRemaining", 3)
        surface.setAcknowledgeEndsAlarm(true)
        makeWindow()
        window.width = width
        window.height = height
        window.requestActivate()
        tryVerify(() => window.active)
        surface.set("alarming", true)
        surface.set("headline", language === GuardSurface.En ? "Mask may be off" : "可能脱落·请戴回")
        wait(20)
        const stopSound = findChild(item("home.alarmBar").item, "alarm.stopSound")
        tryVerify(() => stopSound.activeFocus)
        return stopSound
    }

    // A second press meant for "Stop the sound" (a double-click, a click at the same place a second
    // later, a key pressed twice) stops the siren once and never ends the night; Stop guard, pressed
    // on purpose afterwards, ends it at once.
    function test_secondPressNeverEndsTheNight_data() {
        const rows = []
        const sizes = [["1366x768", 430, 688], ["scale 2", 430, 460], ["least", 320, 440]]
        for (const size of sizes)
            for (const press of ["double-click", "click a second later", "space twice", "return twice"])
                for (const language of [GuardSurface.Zh, GuardSurface.En])
                    rows.push({ tag: size[0] + " " + press + (language === GuardSurface.En ? " en" : " zh"),
                                width: size[1], height: size[2], press: press, language: language })
        return rows
    }
    function test_secondPressNeverEndsTheNight(data) {
        const stopSound = ringInANight(data.width, data.height, data.language)
        const root = window.contentItem
        const at = stopSound.mapToItem(root, stopSound.width / 2, stopSound.height / 2)
        if (data.press === "double-click") {
            mouseDoubleClickSequence(root, at.x, at.y)
        } else if (data.press === "click a second later") {
            mouseClick(root, at.x, at.y)
            wait(1000)
            mouseClick(root, at.x, at.y)
        } else {
            const key = data.press === "space twice" ? Qt.Key_Space : Qt.Key_Return
            keyClick(key)
            keyClick(key)
        }
        wait(50)
        compare(surface.count("acknowledgeAlarm"), 1)
        compare(surface.count("stop"), 0)
        compare(surface.phase, GuardSurface.Guarding)
        // Nothing of the night's controls took the press or the focus.
        verify(!item("home.start").activeFocus)
        compare(surface.count("resumeUpload"), 0)
        // Stop guard is away from where "Stop the sound" was, and ends the night at once when pressed.
        const hero = item("home.start")
        const heroTop = hero.mapToItem(root, 0, 0).y
        verify(at.y < heroTop || at.y > heroTop + hero.height, "Stop guard is not under the press")
        tap("home.start")
        tryVerify(() => surface.count("stop") === 1)
        compare(surface.count("acknowledgeAlarm"), 1)
    }

    // The page's controls keep their place on screen as alarms come and go (the night with uploads
    // paused rings again and again): only the bar and Stop guard move, wherever the page was scrolled.
    function test_controlsKeepTheirPlaceAcrossAlarms_data() {
        const rows = []
        const sizes = [["1366x768", 430, 688], ["scale 2", 430, 460], ["least", 320, 440], ["wide", 1280, 800]]
        for (const size of sizes)
            for (const scrolled of ["top", "middle", "end"])
                rows.push({ tag: size[0] + " " + scrolled, width: size[1], height: size[2], scrolled: scrolled })
        return rows
    }
    function test_controlsKeepTheirPlaceAcrossAlarms(data) {
        surface.set("language", GuardSurface.En)
        surface.set("phase", GuardSurface.Guarding)
        surface.set("uploadEnabled", false)
        surface.set("lastReadout", true)
        surface.set("roundNote", "Uploads paused")
        surface.setAcknowledgeEndsAlarm(true)
        makeWindow()
        window.width = data.width
        window.height = data.height
        wait(20)
        reveal("settings.toggle")
        openSettings()
        wait(20)
        const scroll = item("home.scroll")
        const end = scroll.contentHeight - scroll.height
        scroll.contentY = data.scrolled === "top" ? 0 : data.scrolled === "middle" ? Math.round(end / 2) : end
        wait(20)
        const root = window.contentItem
        const names = ["home.header", "home.headline", "home.captureCard", "home.roundNote",
                       "home.resumeUpload", "home.footnote", "settings.toggle", "settings.language.en",
                       "settings.route.status", "settings.mic", "home.version"]
        const places = () => names.map(name => {
            const at = item(name).mapToItem(root, 0, 0)
            return name + " " + Math.round(at.x) + "," + Math.round(at.y)
        })
        // The status texts change with the alarm, as the controller words them.
        const quiet = () => {
            surface.set("headline", "Checking the mask")
            surface.set("detail", "White screen · every 8s. Point the screen at the pillow.")
        }
        quiet()
        wait(20)
        const before = places()
        for (let round = 0; round < 3; ++round) {
            surface.set("alarming", true)
            surface.set("headline", "Mask may be off")
            surface.set("detail", item("home.alarmDetailRoom").text)
            wait(20)
            verify(findChild(item("home.alarmBar").item, "alarm.stopSound").visible)
            compare(places(), before, "alarm " + round + " rings")
            mouseClick(findChild(item("home.alarmBar").item, "alarm.stopSound"))
            quiet()
            wait(20)
            compare(surface.alarming, false)
            compare(places(), before, "alarm " + round + " stopped")
        }
    }

    // "Stop the sound" takes the keyboard's focus whenever an alarm begins: the night's first and a
    // later one, also after a page was opened and closed and with a page still open; Space stops it.
    function test_stopSoundTakesTheFocus_data() {
        const rows = []
        for (const pages of ["no page", "page opened and closed", "page open"])
            for (const alarm of ["first", "later"])
                rows.push({ tag: pages + ", " + alarm + " alarm", pages: pages, later: alarm === "later" })
        return rows
    }
    function test_stopSoundTakesTheFocus(data) {
        surface.set("phase", GuardSurface.Guarding)
        surface.setAcknowledgeEndsAlarm(true)
        makeWindow()
        window.requestActivate()
        tryVerify(() => window.active)
        if (data.later) {
            surface.set("alarming", true)
            keyClick(Qt.Key_Space)
            compare(surface.alarming, false)
        }
        if (data.pages !== "no page") {
            window.openRoute("logs")
            tryCompare(item("stack"), "busy", false)
            keyClick(Qt.Key_Tab)
            verify(findChild(item("stack").currentItem, "page.back").activeFocus)
            if (data.pages === "page opened and closed") {
                window.closePages()
                tryCompare(item("stack"), "busy", false)
                const hero = item("home.start")
                for (let i = 0; i < 40 && !hero.activeFocus; ++i)
                    keyClick(Qt.Key_Tab)
                verify(hero.activeFocus, "Tab reaches Stop guard")
            }
        }
        const acknowledged = surface.count("acknowledgeAlarm")
        surface.set("alarming", true)
        const stopSound = findChild(item("home.alarmBar").item, "alarm.stopSound")
        tryVerify(() => stopSound.activeFocus)
        verify(findChild(stopSound, "focusRing").visible)
        keyClick(Qt.Key_Space)
        compare(surface.count("acknowledgeAlarm"), acknowledged + 1)
        compare(surface.alarming, false)
        keyClick(Qt.Key_Space)
        wait(50)
        compare(surface.count("acknowledgeAlarm"), acknowledged + 1)
        compare(surface.count("stop"), 0)
    }

    // At the least size the alarm's headline on the page is not cut by the bar, in both languages.
    function test_alarmHeadlineWholeAtTheLeastSize_data() {
        return [
            { tag: "zh", language: GuardSurface.Zh, headline: "可能脱落·请戴回" },
            { tag: "en", language: GuardSurface.En, headline: "Mask may be off" },
        ]
    }
    function test_alarmHeadlineWholeAtTheLeastSize(data) {
        surface.set("language", data.language)
        surface.set("phase", GuardSurface.Guarding)
        surface.set("headline", data.headline)
        makeWindow()
        window.width = 320
        window.height = 440
        surface.set("alarming", true)
        wait(20)
        const root = window.contentItem
        const headline = item("home.headline")
        const top = headline.mapToItem(root, 0, 0).y
        const dock = item("home.dock")
        verify(top >= dock.mapToItem(root, 0, 0).y + dock.height, "below Stop guard: " + top)
        verify(top + headline.height <= item("home.alarmBar").item.mapToItem(root, 0, 0).y,
               "above the bar: " + (top + headline.height))
    }
}
