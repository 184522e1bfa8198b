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
}
