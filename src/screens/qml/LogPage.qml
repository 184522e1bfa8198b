pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Somvale.Screens

// The log page: this launch's session log, live, and the digest of the event file read on appearing.
PageFrame {
    id: page
    required property GuardSurface surface
    required property ScreenFacts facts

    objectName: "page.logs"
    pageTitle: tr.logsTitle
    footnote: tr.foregroundLimit
    backTitle: tr.appName

    Catalogue {
        id: tr
        language: page.surface.language
    }
    LogView {
        id: view
        surface: page.surface
        facts: page.facts
    }
    Component.onCompleted: view.readDisk()

    PlainLabel {
        Layout.fillWidth: true
        text: tr.logsComingSoon
    }
    PlainLabel {
        objectName: "logs.empty"
        Layout.fillWidth: true
        visible: session.count === 0
        text: tr.logsEmpty
        color: Theme.muted
    }
    // The two logs stack their lines in Columns, each line as wide as its Column, so that a line's
    // height follows its wrapped text (see LineView).
    Column {
        id: sessionColumn
        objectName: "logs.session"
        Layout.fillWidth: true
        visible: session.count > 0
        spacing: 12
        Repeater {
            id: session
            model: view.sessionLines
            delegate: LineView {
                required property string timeText
                required property string text
                width: sessionColumn.width
                caption: timeText
                lineText: text
            }
        }
    }
    PlainLabel {
        Layout.fillWidth: true
        Layout.topMargin: 8
        text: tr.logsDiskTitle
        font.pixelSize: Theme.headline
        font.weight: Font.DemiBold
    }
    PlainLabel {
        Layout.fillWidth: true
        objectName: "logs.diskHint"
        text: view.diskHint
        font.pixelSize: Theme.footnote
        color: Theme.muted
    }
    PlainLabel {
        objectName: "logs.diskEmpty"
        Layout.fillWidth: true
        visible: view.diskLines.count === 0
        text: tr.logsDiskEmpty
        color: Theme.muted
    }
    Column {
        id: diskColumn
        objectName: "logs.disk"
        Layout.fillWidth: true
        visible: view.diskLines.count > 0
        spacing: 12
        Repeater {
            model: view.diskLines
            delegate: LineView {
                required property string title
                width: diskColumn.width
                lineText: title
            }
        }
    }
}
