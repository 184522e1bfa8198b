import QtQuick
import QtTest
import Somvale.Screens
import Somvale.Testing

// The settings panel: its rows per fill mode, its captions, what its controls call, and controls that
// always show the controller's value.
ScreensTestCase {
    name: "Settings"

    function test_startsClosed() {
        makeWindow()
        verify(!shown("settings.content"))
        // The open/closed mark is as tall as the label's text and centred on its line.
        const label = item("settings.toggle.label")
        const mark = item("settings.toggle.mark")
        compare(mark.height, label.font.pixelSize)
        fuzzyCompare(mark.mapToItem(label, 0, mark.height / 2).y, label.height / 2, 1)
        openSettings()
        tap("settings.toggle")
        verify(!shown("settings.content"))
    }

    // The torch's level slider shows only where the torch takes a level.
    function test_rowsByFillMode_data() {
        return [
            { tag: "front", fill: GuardSurface.FrontScreen, level: false, shown: ["settings.brightnessBlock"],
              hidden: ["settings.torchBlock"] },
            { tag: "rear", fill: GuardSurface.RearAmbient, level: false, shown: ["settings.torchBlock"],
              hidden: ["settings.brightnessBlock", "settings.torchLevel"] },
            { tag: "rear, torch takes a level", fill: GuardSurface.RearAmbient, level: true,
              shown: ["settings.torchBlock", "settings.torchLevel"], hidden: ["settings.brightnessBlock"] },
        ]
    }
    function test_rowsByFillMode(data) {
        surface.set("fillMode", data.fill)
        surface.set("torchLevelSupported", data.level)
        makeWindow()
        openSettings()
        expectShown(data.shown.concat(["settings.interval", "settings.fillHint", "settings.route.status",
                                       "settings.route.baseline", "settings.route.logs", "settings.mic",
                                       "settings.notify", "settings.cloud", "settings.version"]),
                    data.hidden.concat(["settings.micNote", "settings.notifyNote"]))
    }

    // Without a level, no text promises one: the switch, the hint, the caption and the mode's hint.
    function test_torchTextsWithoutALevel() {
        surface.set("language", GuardSurface.En)
        surface.set("fillMode", GuardSurface.RearAmbient)
        makeWindow()
        openSettings()
        compare(item("settings.torch").text, "Torch (off by default)")
        compare(item("settings.torchCaption").text, "Torch: Off")
        for (const name of ["settings.torch", "settings.torchHint", "settings.torchCaption", "settings.fillHint"]) {
            const text = item(name).text
            verify(!/adjustable|slider|2%|level/i.test(text), name + ": " + text)
        }
        surface.set("torchLevelSupported", true)
        compare(item("settings.torch").text, "Torch (adjustable, off by default)")
        verify(item("settings.torchHint").text.startsWith("2% is the overnight suggestion."))
    }

    function test_captions() {
        surface.set("language", GuardSurface.En)
        surface.set("torchLevel", 0.125)
        surface.set("torchLevelSupported", true)
        surface.set("torchStatus", "")
        makeWindow()
        openSettings()
        compare(item("settings.intervalCaption").text, "Capture interval 8s")
        compare(item("settings.brightnessCaption").text, "White-screen brightness 85%")
        compare(item("settings.torchCaption").text, "Torch level 13% · ")
        compare(item("settings.version").text, "1.3 (27)")
        compare(item("settings.cloud").text, surface.cloudStatusLine)
        // The picker's labels read the same in either language.
        compare(item("settings.language.zh").contentItem.text, "中文")
        compare(item("settings.language.en").contentItem.text, "English")
        // The controls without a text of their own are named by the text they show.
        const names = { "settings.toggle": "Settings and this computer", "settings.language.zh": "中文",
                        "settings.language.en": "English", "settings.fill.front": "White screen",
                        "settings.fill.rear": "Your own light", "settings.interval": "Capture interval",
                        "settings.brightness": "White-screen brightness", "settings.torchLevel": "Torch level",
                        "settings.route.status": "Computer status", "settings.route.baseline": "Sample photos with the mask",
                        "settings.route.logs": "View logs" }
        for (const name in names)
            compare(item(name).Accessible.name, names[name], name)
    }

    // The notes show while the controller holds them. A permission note offers no settings page: this
    // platform has none to open, and the note itself says what to do.
    function test_notes_data() {
        return [
            { tag: "none", set: {}, shown: [], hidden: ["settings.micNote", "settings.notifyNote"] },
            { tag: "empty permission note", set: { permissionNote: "" }, shown: [],
              hidden: ["settings.micNote", "settings.notifyNote"] },
            { tag: "both notes", set: { micNote: "", notificationNote: "off" },
              shown: ["settings.micNote", "settings.notifyNote"], hidden: [] },
        ]
    }
    function test_notes(data) {
        for (const key in data.set)
            surface.set(key, data.set[key])
        makeWindow()
        openSettings()
        expectShown(data.shown, data.hidden)
        compare(findChild(window.contentItem, "settings.openSettings"), null)
    }

    function test_buttonsCall() {
        surface.set("permissionNote", "denied")
        makeWindow()
        openSettings()
        for (const name of ["settings.fill.front", "settings.fill.rear", "settings.mic", "settings.notify"]) {
            reveal(name)
            tap(name)
        }
        tryVerify(() => surface.callLog().length === 4)
        // Tapping the mode already chosen still asks the controller.
        compare(surface.callLog(), ["setFillMode:FRONT_SCREEN", "setFillMode:REAR_AMBIENT", "requestMicrophone",
                                    "requestNotifications"])
    }

    function test_switchSnapsBackToTheController() {
        surface.set("fillMode", GuardSurface.RearAmbient)
        surface.setTorchSwitchFollows(false)
        makeWindow()
        openSettings()
        const torch = reveal("settings.torch")
        // What a flip by the user does: the control moves, then reports the toggle.
        torch.toggle()
        torch.toggled()
        tryVerify(() => surface.count("setTorchEnabled") === 1)
        wait(20)
        compare(surface.callLog(), ["setTorchEnabled:true"])
        compare(torch.checked, false)
        // When the controller does switch it on, the switch follows.
        surface.set("torchEnabled", true)
        compare(torch.checked, true)
        surface.setTorchSwitchFollows(true)
        torch.toggle()
        torch.toggled()
        tryCompare(surface, "torchEnabled", false)
        compare(torch.checked, false)
    }

    function test_slidersShowTheController() {
        surface.set("fillMode", GuardSurface.FrontScreen)
        makeWindow()
        openSettings()
        const interval = reveal("settings.interval")
        interval.value = 6.5
        interval.moved()
        // Halves round away from zero.
        compare(surface.callLog(), ["setInterval:7"])
        compare(interval.value, 7)
        compare(item("settings.intervalCaption").text, "抓拍间隔 7s")
        surface.set("intervalSeconds", 9)
        compare(interval.value, 9)
        const brightness = item("settings.brightness")
        brightness.value = 0.5
        brightness.moved()
        compare(surface.screenBrightness, 0.5)
        compare(item("settings.brightnessCaption").text, "白屏亮度 50%")
        surface.set("screenBrightness", 0.3)
        compare(brightness.value, 0.3)
        // The torch slider sets the torch level, and only that.
        surface.set("fillMode", GuardSurface.RearAmbient)
        surface.set("torchLevelSupported", true)
        surface.clearCalls()
        const torchLevel = reveal("settings.torchLevel")
        torchLevel.value = 0.4
        torchLevel.moved()
        compare(surface.callLog(), ["setTorchLevel:0.4"])
        compare(surface.screenBrightness, 0.3)
        compare(item("settings.torchCaption").text, "手电筒档位 40% · 已关闭")
        // The devices' torch status reads in English in the English interface.
        surface.set("language", GuardSurface.En)
        compare(item("settings.torchCaption").text, "Torch level 40% · Off")
        surface.set("torchStatus", "这台机器没有手电筒")
        compare(item("settings.torchCaption").text, "Torch level 40% · This machine has no torch")
        surface.set("language", GuardSurface.Zh)
        surface.set("torchLevel", 0.07)
        compare(torchLevel.value, 0.07)
    }

    function test_whiteLook() {
        surface.set("whiteScreenActive", true)
        makeWindow()
        const panel = reveal("home.settings")
        compare(String(panel.color), String(Theme.card(true)))
        openSettings()
        compare(String(item("settings.mic").contentItem.color), String(Theme.ink))
    }
}
