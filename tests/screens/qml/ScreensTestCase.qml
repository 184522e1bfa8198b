import QtQuick
import QtTest
import Somvale.Screens
import Somvale.Testing

// A test case with one fake controller and the whole window over it, made fresh for every test.
// Any QML warning fails the test.
TestCase {
    id: testCase
    when: windowShown
    width: 430
    height: 900

    property FakeGuardSurface surface: null
    property Main window: null

    FontMetrics {
        id: metrics
    }
    // A number that changes every round is drawn in Theme.figures, whose ten digits share one width.
    function verifyFigures(name) {
        const found = item(name)
        compare(found.font.family, Theme.figures, name)
        metrics.font = found.font
        const zero = metrics.advanceWidth("0")
        for (const digit of "123456789")
            compare(metrics.advanceWidth(digit), zero, name + ": digit " + digit)
    }

    Component {
        id: surfaceComponent
        FakeGuardSurface {}
    }
    Component {
        id: mainComponent
        Main {}
    }

    function init() {
        failOnWarning(/.?/)
        Harness.reset()
        surface = surfaceComponent.createObject(testCase)
    }
    // The window goes before the controller it shows, as in the program.
    function cleanup() {
        if (window)
            window.destroy()
        window = null
        wait(0)
        surface.destroy()
        surface = null
    }

    function makeWindow() {
        window = mainComponent.createObject(testCase, { surface: surface, facts: Harness.facts })
        verify(window)
        wait(20)
        return window
    }
    function item(name) {
        const found = findChild(window.contentItem, name)
        verify(found !== null, name)
        return found
    }
    function shown(name) {
        const found = findChild(window.contentItem, name)
        return found !== null && found.visible
    }
    // Every name of `present` shows and none of `absent` does.
    function expectShown(present, absent) {
        for (const name of present)
            verify(shown(name), name + " should show")
        for (const name of absent)
            verify(!shown(name), name + " should not show")
    }
    function tap(name) {
        const target = item(name)
        verify(target.visible && target.enabled, name + " can be tapped")
        mouseClick(target)
        wait(0)
        wait(0)
    }
    // The colour at (x, y) of an item, as "#rrggbb", read from a grab of the whole window.
    function colourAt(target, x, y) {
        wait(20)
        const image = grabImage(window.contentItem)
        const at = target.mapToItem(window.contentItem, x, y)
        return String(image.pixel(Math.round(at.x), Math.round(at.y)))
    }
    function openSettings() {
        tap("settings.toggle")
        verify(shown("settings.content"))
    }
    // Walks the item tree under `root`, hidden parts included: the objectName (or type) of every
    // control that takes focus, and of each of them without an accessible name.
    function focusableControls(root) {
        const result = { all: [], nameless: [] }
        const visit = node => {
            const focusable = node.activeFocusOnTab
                || (node.focusPolicy !== undefined && node.focusPolicy !== Qt.NoFocus)
            if (focusable) {
                result.all.push(node.objectName !== "" ? node.objectName : String(node))
                if (node.Accessible.name === "")
                    result.nameless.push(node.objectName !== "" ? node.objectName : String(node))
            }
            for (let i = 0; i < node.children.length; ++i)
                visit(node.children[i])
        }
        visit(root)
        return result
    }
    // Scrolls the home page so that `name` is on screen (the docked start button always is). The
    // scroll is made again until the target lies whole in view, as an opening panel still grows.
    function reveal(name) {
        const target = item(name)
        const scroll = item("home.scroll")
        let inScroll = false
        for (let at = target.parent; at; at = at.parent)
            inScroll = inScroll || at === scroll.contentItem
        if (!inScroll)
            return target
        tryVerify(() => {
            const y = target.mapToItem(scroll.contentItem, 0, 0).y
            scroll.contentY = Math.max(0, Math.min(y - 100, scroll.contentHeight - scroll.height))
            const top = target.mapToItem(scroll, 0, 0).y
            return top >= 0 && top + target.height <= scroll.height
        }, 5000, name + " in view")
        wait(20)
        return target
    }
}
