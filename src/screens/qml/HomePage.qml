pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Somvale.Screens

// The home screen: header, status, aim window, capture card, notices, the upload-resume block, the
// foreground footnote, the settings panel and the version footer scroll; the start/stop button stays
// docked under them, so the main button of every phase is in reach without scrolling.
Page {
    id: page
    required property GuardSurface surface
    required property ScreenFacts facts
    // The height at the bottom of the page that something lies over (the alarm bar): the dock sits above it.
    property real coveredHeight: 0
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

    Flickable {
        id: flick
        objectName: "home.scroll"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: dock.top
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

            // What tonight cannot detect or wake with: first, where it cannot be missed.
            NoticeCard {
                objectName: "home.nightWarning"
                Layout.fillWidth: true
                visible: view.showsNightWarning
                text: view.nightWarning
                whiteLook: page.whiteLook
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
                objectName: "home.status"
                Layout.fillWidth: true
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
                visible: view.showsPermissionNotice
                text: view.permissionNotice
                whiteLook: page.whiteLook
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
                visible: view.showsVolumeNotice
                text: view.volumeNotice
                whiteLook: page.whiteLook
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
        anchors.bottom: parent.bottom
        anchors.bottomMargin: page.coveredHeight
        implicitHeight: hero.implicitHeight + 20
        color: Theme.page(page.whiteLook)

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
