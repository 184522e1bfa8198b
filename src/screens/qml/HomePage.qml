pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Somvale.Screens

// The home screen: header, status, aim window, capture card, notices, the upload-resume block, the
// foreground footnote, the settings panel and the version footer scroll; the start/stop button stays
// docked under them, so the main button of every phase is in reach without scrolling. While the alarm
// bar lies over the bottom (from an alarm's start to the end of its night), the dock lies over the top:
// the bar's "Stop the sound" is then the one control at the bottom edge, and Stop guard stays in reach
// far from it. The scrolling column never moves for either: the dock and the bar lie over it, and
// its margins let its ends scroll out from under them.
Page {
    id: page
    required property GuardSurface surface
    required property ScreenFacts facts
    // The height at the bottom of the page that the alarm bar lies over; none outside an alarm's night.
    property real coveredHeight: 0
    readonly property bool docksAtTop: page.coveredHeight > 0
    // What the dock and the bar hide of the column's view, at its top and at its bottom.
    readonly property real topCover: page.docksAtTop ? dock.height : 0
    readonly property real bottomCover: page.docksAtTop ? Math.max(0, page.coveredHeight - dock.height) : 0
    signal openRoute(string route)

    readonly property bool whiteLook: page.surface.whiteScreenActive
    background: Rectangle { color: Theme.page(page.whiteLook) }

    Catalogue {
        id: tr
        language: page.surface.language
    }
    HomeView {
        id: view
        surface: page.surface
        facts: page.facts
    }

    // Scrolls the page so that `target`, an item of its column, lies whole in view; items outside the
    // column are left alone. A card that has just appeared has its place only once the column has been
    // laid out again, before the next frame: the scroll is made now and once more then.
    property Item pendingReveal: null
    function reveal(target: Item) {
        page.scrollTo(target)
        page.pendingReveal = target
    }
    function scrollTo(target: Item) {
        let inColumn = false
        for (let at = target; at && !inColumn; at = at.parent)
            inColumn = at === column
        if (!inColumn || !target.visible)
            return
        const margin = 12
        const top = target.mapToItem(flick.contentItem, 0, 0).y - margin
        const bottom = top + target.height + 2 * margin
        const begin = -flick.topMargin
        const end = Math.max(begin, flick.contentHeight + flick.bottomMargin - flick.height)
        // The part of the view that neither the dock nor the bar hides.
        const seen = flick.height - page.topCover - page.bottomCover
        if (top < flick.contentY + page.topCover)
            flick.contentY = Math.max(begin, top - page.topCover)
        else if (bottom > flick.contentY + page.topCover + seen)
            flick.contentY = Math.min(end, Math.max(top, bottom - seen) - page.topCover)
    }
    // The control the keyboard moved to comes into view (Tab would otherwise go to controls scrolled
    // off). Looked at before the next frame, once the control knows how it got the focus: a click's
    // focus is left alone, as scrolling under the pointer would lose the click.
    property Item pendingFocus: null
    Connections {
        target: page.Window.window
        function onActiveFocusItemChanged() {
            page.pendingFocus = page.Window.activeFocusItem
        }
    }
    Connections {
        target: page.Window.window
        enabled: page.pendingReveal !== null || page.pendingFocus !== null
        function onAfterAnimating() {
            const target = page.pendingReveal
            const focused = page.pendingFocus as T.Control
            page.pendingReveal = null
            page.pendingFocus = null
            if (target)
                page.scrollTo(target)
            if (focused && focused.visualFocus)
                page.scrollTo(focused)
        }
    }

    // Through a night the status block keeps the room of its tallest texts so far and of the alarm's,
    // so that the controls under it stay in place as an alarm begins and ends (its texts change then).
    property real statusRoom: 0
    function keepStatusRoom() {
        page.statusRoom = view.guarding
            ? Math.max(page.statusRoom, status.implicitHeight,
                       alarmHeadlineRoom.implicitHeight + status.spacing + alarmDetailRoom.implicitHeight)
            : 0
    }
    Connections {
        target: view
        function onChanged() { page.keepStatusRoom() }
    }
    Connections {
        target: column
        function onWidthChanged() {
            page.statusRoom = 0
            page.keepStatusRoom()
        }
    }
    // Never shown: the alarm's texts laid out as the status block would lay them out.
    PlainLabel {
        id: alarmHeadlineRoom
        visible: false
        width: column.width
        text: view.alarmHeadline
        font.pixelSize: Theme.statusHeadline
        font.bold: true
        onImplicitHeightChanged: page.keepStatusRoom()
    }
    PlainLabel {
        id: alarmDetailRoom
        objectName: "home.alarmDetailRoom"
        visible: false
        width: column.width
        text: view.alarmDetail
        onImplicitHeightChanged: page.keepStatusRoom()
    }

    // The column scrolls above the dock's place at the bottom, always at the same place on screen; the
    // dock at the top and the alarm bar lie over its ends, which its margins let scroll clear of them.
    Flickable {
        id: flick
        objectName: "home.scroll"
        anchors.left: parent.left
        anchors.right: parent.right
        y: 0
        height: Math.max(0, page.availableHeight - dock.height)
        topMargin: page.topCover
        bottomMargin: page.bottomCover
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(flick.width - 40, Theme.contentWidth)
            x: Math.round((flick.width - width) / 2)
            y: 12
            spacing: 18

            NoticeCard {
                objectName: "home.longWear"
                Layout.fillWidth: true
                visible: view.showsLongWear
                text: view.longWearText
                whiteLook: page.whiteLook
            }

            // What tonight cannot detect or wake with: first, where it cannot be missed, and scrolled to.
            NoticeCard {
                objectName: "home.nightWarning"
                Layout.fillWidth: true
                present: view.showsNightWarning
                text: view.nightWarning
                whiteLook: page.whiteLook
                warning: true
                onAppeared: card => page.reveal(card)
            }
            // Before a night, that none could judge a still, and where the key goes.
            NoticeCard {
                objectName: "home.noJudgeNotice"
                Layout.fillWidth: true
                present: view.showsNoJudgeNotice
                text: view.noJudgeNotice
                whiteLook: page.whiteLook
                warning: true
                onAppeared: card => page.reveal(card)
            }
            ColumnLayout {
                objectName: "home.header"
                Layout.fillWidth: true
                spacing: 4
                PlainLabel {
                    Layout.fillWidth: true
                    text: tr.appName
                    font.pixelSize: Theme.title2
                    font.bold: true
                    color: Theme.primary(page.whiteLook)
                }
                PlainLabel {
                    Layout.fillWidth: true
                    text: tr.brand
                    font.pixelSize: Theme.subheadline
                    font.weight: Font.Medium
                    color: Theme.secondary(page.whiteLook)
                }
                PlainLabel {
                    Layout.fillWidth: true
                    Layout.topMargin: 2
                    text: tr.disclaimer
                    font.pixelSize: Theme.caption
                    color: Theme.secondary(page.whiteLook)
                }
            }

            ColumnLayout {
                id: status
                objectName: "home.status"
                Layout.fillWidth: true
                Layout.minimumHeight: page.statusRoom
                onImplicitHeightChanged: page.keepStatusRoom()
                Layout.topMargin: 28
                Layout.bottomMargin: 8
                spacing: 10
                PlainLabel {
                    objectName: "home.headline"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: page.surface.headline
                    font.pixelSize: Theme.statusHeadline
                    font.bold: true
                    color: Theme.primary(page.whiteLook)
                }
                PlainLabel {
                    objectName: "home.detail"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    // The room kept beyond the texts lies under them.
                    Layout.fillHeight: true
                    verticalAlignment: Text.AlignTop
                    text: page.surface.detail
                    color: Theme.secondary(page.whiteLook)
                }
            }

            AimWindow {
                Layout.fillWidth: true
                surface: page.surface
                view: view
                tr: tr
            }

            CaptureCard {
                objectName: "home.captureCard"
                Layout.fillWidth: true
                visible: view.showsCard
                view: view
                tr: tr
            }

            NoticeCard {
                objectName: "home.gatewayQuota"
                Layout.fillWidth: true
                visible: view.showsQuotaNotice
                text: view.quotaNotice
                whiteLook: page.whiteLook
            }
            NoticeCard {
                objectName: "home.permissionNote"
                Layout.fillWidth: true
                present: view.showsPermissionNotice
                text: view.permissionNotice
                whiteLook: page.whiteLook
                warning: true
                onAppeared: card => page.reveal(card)
            }
            NoticeCard {
                objectName: "home.roundNote"
                Layout.fillWidth: true
                visible: view.showsRoundNotice
                text: view.roundNotice
                whiteLook: page.whiteLook
            }
            NoticeCard {
                objectName: "home.volumeWarning"
                Layout.fillWidth: true
                present: view.showsVolumeNotice
                text: view.volumeNotice
                whiteLook: page.whiteLook
                warning: true
                onAppeared: card => page.reveal(card)
            }
            NoticeCard {
                objectName: "home.torchError"
                Layout.fillWidth: true
                visible: view.showsTorchNotice
                text: view.torchNotice
                whiteLook: page.whiteLook
            }

            ColumnLayout {
                objectName: "home.resumeBlock"
                Layout.fillWidth: true
                visible: view.showsResume
                spacing: 8
                PlainLabel {
                    objectName: "home.resumeText"
                    Layout.fillWidth: true
                    text: view.resumeText
                    font.pixelSize: Theme.subheadline
                    color: Theme.secondary(page.whiteLook)
                }
                TintedButton {
                    objectName: "home.resumeUpload"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 48
                    text: tr.resumeUpload
                    tint: Theme.primary(page.whiteLook)
                    enabled: view.resumeEnabled
                    onClicked: page.surface.resumeUpload()
                }
            }

            PlainLabel {
                objectName: "home.footnote"
                Layout.fillWidth: true
                text: tr.foregroundLimit
                font.pixelSize: Theme.footnote
                color: Theme.secondary(page.whiteLook)
            }

            SettingsPanel {
                objectName: "home.settings"
                Layout.fillWidth: true
                surface: page.surface
                facts: page.facts
                tr: tr
                onOpenRoute: route => page.openRoute(route)
            }

            PlainLabel {
                objectName: "home.version"
                Layout.fillWidth: true
                Layout.topMargin: 8
                horizontalAlignment: Text.AlignHCenter
                text: view.versionFooter
                font.pixelSize: Theme.caption
                color: Theme.secondary(page.whiteLook)
            }
        }
    }

    Rectangle {
        id: dock
        objectName: "home.dock"
        anchors.left: parent.left
        anchors.right: parent.right
        y: page.docksAtTop ? 0 : page.availableHeight - dock.height
        z: 1
        height: hero.implicitHeight + 20
        color: Theme.page(page.whiteLook)
        // Presses on the dock around the button stop here, never reaching the column under it.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
        // At the top, an edge where the column passes under it.
        Rectangle {
            visible: page.docksAtTop
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.quietBorder(page.whiteLook)
        }

        HeroButton {
            id: hero
            objectName: "home.start"
            width: column.width
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 8
            view: view
            enabled: !page.surface.busy
            Accessible.description: tr.foregroundLimit
            onClicked: view.startOrStop()
        }
    }
}
