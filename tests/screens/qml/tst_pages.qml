import QtQuick
import QtTest
import Somvale.Screens
import Somvale.Testing

// The three settings pages: their frame, rows, cards and lines.
ScreensTestCase {
    name: "Pages"

    function openPage(route) {
        makeWindow()
        window.openRoute(route)
        tryCompare(item("stack"), "busy", false)
        return item("stack").currentItem
    }
    function texts(name) {
        const parent = item(name)
        const result = []
        for (let i = 0; i < parent.children.length; ++i) {
            const child = parent.children[i]
            if (child.visible && child.text !== undefined)
                result.push(child.text)
        }
        return result
    }

    function test_frameFollowsTheLanguage_data() {
        return [
            { tag: "status", title: "本机状态", en: "Computer status" },
            { tag: "baseline", title: "拍几张戴着面罩的样子", en: "Sample photos with the mask" },
            { tag: "logs", title: "查看日志", en: "View logs" },
        ]
    }
    function test_frameFollowsTheLanguage(data) {
        const page = openPage(data.tag)
        compare(findChild(page, "page.heading").text, data.title)
        surface.setLanguage(GuardSurface.En)
        compare(findChild(page, "page.heading").text, data.en)
        verify(findChild(page, "page.footnote").text.indexOf("Photos, mask checks, and the alarm go on") === 0)
        // The pages stay dark on the white screen.
        surface.set("whiteScreenActive", true)
        compare(colourAt(window.contentItem, window.width - 3, window.height - 3), String(Theme.bg))
    }

    function test_statusRows() {
        surface.set("language", GuardSurface.En)
        Harness.setBattery(0.125)
        openPage("status")
        const rows = texts("status.rows")
        compare(rows[0], "Version: 1.3 (27)")
        compare(rows[5], "Device: Test Board · Debian GNU/Linux 12 (bookworm)")
        compare(rows[6], "Battery: 13%")
        compare(rows[9], "Latest result: Unknown")
        Harness.setBattery(1.0)
        compare(texts("status.rows")[6], "Battery: 100%")
        verify(!shown("status.healthReason"))
        surface.set("healthScore", 87)
        verify(shown("status.healthReason"))
        compare(texts("status.rows")[7], "Monitor score: 87")
    }

    function test_samples_data() {
        const outside = "打开这一页不会打开相机。守护时拍下的画面留在本机（最近 12 张和结果），不上传这些文件。"
            + "要单独拍一张，点下面的按钮，拍完就关相机。"
        const during = "守护进行中。样张会自动留下，点刷新即可。打开这一页不会再开一路相机。"
        return [
            { tag: "idle", phase: GuardSurface.Idle, busy: false, take: true, enabled: true, text: outside },
            { tag: "busy", phase: GuardSurface.Idle, busy: true, take: true, enabled: false, text: outside },
            { tag: "stopped", phase: GuardSurface.Stopped, busy: false, take: true, enabled: true, text: outside },
            { tag: "guarding", phase: GuardSurface.Guarding, busy: false, take: false, enabled: true, text: during },
        ]
    }
    function test_samples(data) {
        surface.set("phase", data.phase)
        surface.set("busy", data.busy)
        Harness.setArchive(3)
        openPage("baseline")
        compare(item("samples.explanation").text, data.text)
        compare(shown("samples.take"), data.take)
        if (data.take)
            compare(item("samples.take").enabled, data.enabled)
        verify(shown("samples.refresh"))
        compare(Harness.archiveReads, 1)
        verify(!shown("samples.empty"))
        verify(shown("samples.card.frame-0"))
        verifyFigures("samples.caption")
        tap("samples.refresh")
        compare(Harness.archiveReads, 2)
    }

    function test_sampleNoteAndEmptyArchive() {
        surface.set("sampleNote", "")
        openPage("baseline")
        verify(shown("samples.empty"))
        verify(!shown("samples.note"))
        surface.set("sampleNote", "面罩正常")
        verify(shown("samples.note"))
    }

    function test_takeSampleThenReload() {
        openPage("baseline")
        compare(Harness.archiveReads, 1)
        surface.holdOperations()
        tap("samples.take")
        tryVerify(() => surface.count("captureSample") === 1)
        tryCompare(item("samples.take"), "enabled", false)
        Harness.setArchive(1)
        surface.releaseOperations()
        tryCompare(Harness, "archiveReads", 2)
        verify(shown("samples.card.frame-0"))
    }

    function test_pagePoppedDuringASample() {
        openPage("baseline")
        surface.holdOperations()
        tap("samples.take")
        tryVerify(() => surface.count("captureSample") === 1)
        window.closePages()
        tryCompare(item("stack"), "depth", 1)
        tryCompare(item("stack"), "busy", false)
        wait(50)
        surface.releaseOperations()
        tryCompare(surface, "busy", false)
        wait(50)
        // The sample ran to its end in the controller; the closed page read nothing more.
        compare(surface.busy, false)
        compare(Harness.archiveReads, 1)
    }

    function test_logs() {
        openPage("logs")
        verify(shown("logs.empty"))
        verify(shown("logs.diskEmpty"))
        // The hint names the event file where it really is, in the page's language.
        const file = "~/.local/share/Somvale/MaskFrames/night-events.jsonl"
        compare(item("logs.diskHint").text.indexOf("文件在 " + file + "。"), 0)
        surface.set("language", GuardSurface.En)
        compare(item("logs.diskHint").text.indexOf("File: " + file + ". "), 0)
        surface.set("language", GuardSurface.Zh)
        surface.addLogLine("23:05:09", "打开了Somvale")
        verify(!shown("logs.empty"))
        compare(texts("logs.session").length, 1)
        verifyFigures("line.caption")
        // The file is read when the page appears, not when it changes.
        Harness.setEvents(3)
        verify(shown("logs.diskEmpty"))
        compare(Harness.eventReads, 1)
        window.closePages()
        tryCompare(item("stack"), "depth", 1)
        window.openRoute("logs")
        tryCompare(item("stack"), "busy", false)
        compare(Harness.eventReads, 2)
        verify(shown("logs.disk"))
    }

    // Lines long enough to wrap at every width: round lines, a relay failure with the server's text,
    // and a file row with its 240-character note, one with an address that has no blank to break at.
    function longLines(english) {
        const server = "upstream gateway timed out while waiting for the classifier; "
            .repeat(3).substring(0, 160)
        const note = (english ? "The relay did not answer this frame in time. " : "中转这一轮没有及时回复。")
            .repeat(12).substring(0, 240)
        const round = english
            ? "23:41:07.250  Mask on  judge 1830 ms  capture-to-judge 2114 ms  round 2410 ms"
            : "23:41:07.250  面罩正常  判定1830ms  拍到判定2114ms  整轮2410ms"
        return {
            session: [
                english ? "Somvale opened" : "打开了Somvale",
                round,
                (english ? "This frame was not classified: " : "这一张没问成：") + server,
                round,
                "https://relay.somvale.invalid/v1/classify?device=" + "0123456789abcdef".repeat(8),
                round,
            ],
            disk: [
                "cycle · MASK_ON · " + round,
                "cycle · transport · HTTP 503 · " + note,
                "cycle · MASK_ON · " + round,
                "guard · " + note,
            ],
        }
    }
    // The shown rows of a column in order: each lies below the one before, and each of a row's texts
    // is drawn whole inside its row.
    function verifyStacked(column, what) {
        const rows = []
        for (let i = 0; i < column.children.length; ++i) {
            const child = column.children[i]
            if (child.visible && child.width > 0)
                rows.push(child)
        }
        for (let i = 0; i < rows.length; ++i) {
            const row = rows[i]
            const label = what + " row " + i
            verify(row.x >= 0 && row.x + row.width <= column.width + 0.5, label + " within the column width")
            if (i + 1 < rows.length)
                verify(row.y + row.height <= rows[i + 1].y,
                       label + " ends at " + (row.y + row.height) + ", the next starts at " + rows[i + 1].y)
            if (row.contentHeight !== undefined)
                verify(row.contentHeight <= row.height + 0.5, label + " drawn taller than its height")
            for (let j = 0; j < row.children.length; ++j) {
                const text = row.children[j]
                if (text.contentHeight === undefined || !text.visible)
                    continue
                verify(text.y >= 0 && text.y + text.contentHeight <= row.height + 0.5,
                       label + " text " + j + " drawn to " + (text.y + text.contentHeight)
                       + " in a row of height " + row.height)
                verify(text.x >= 0 && text.x + text.contentWidth <= row.width + 0.5,
                       label + " text " + j + " wider than its row")
            }
        }
        return rows.length
    }

    function test_logLinesNeverOverlap_data() {
        const rows = []
        for (const width of [320, 430, 800])
            for (const english of [false, true])
                rows.push({ tag: width + (english ? " en" : " zh"), width: width, english: english })
        return rows
    }
    function test_logLinesNeverOverlap(data) {
        const lines = longLines(data.english)
        surface.set("language", data.english ? GuardSurface.En : GuardSurface.Zh)
        for (const [i, text] of lines.session.entries())
            surface.addLogLine("23:41:0" + i, text)
        for (const [i, text] of lines.disk.entries())
            Harness.addEvent("2026-01-02T23:41:0" + i + ".250+08:00", text)
        openPage("logs")
        window.width = data.width
        wait(50)
        compare(verifyStacked(item("logs.session"), "session"), lines.session.length)
        compare(verifyStacked(item("logs.disk"), "file"), lines.disk.length)
        // The page's own parts, the two logs among them, follow one another too.
        verifyStacked(item("logs.session").parent, "page")
        // A line added while the page is open takes its place below the others.
        surface.addLogLine("23:42:00", lines.session[2])
        wait(50)
        compare(verifyStacked(item("logs.session"), "session"), lines.session.length + 1)
        verifyStacked(item("logs.session").parent, "page")
    }
}
