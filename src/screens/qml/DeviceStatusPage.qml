pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Somvale.Screens

// The phone status page: what the controller knows of the night and what this machine reports.
PageFrame {
    id: page
    required property GuardSurface surface
    required property ScreenFacts facts

    objectName: "page.status"
    pageTitle: tr.healthTitle
    footnote: tr.foregroundLimit
    backTitle: tr.appName

    Catalogue {
        id: tr
        language: page.surface.language
    }
    StatusView {
        id: view
        surface: page.surface
        facts: page.facts
    }
    Component.onCompleted: view.readBattery()

    PlainLabel {
        Layout.fillWidth: true
        text: tr.healthComingSoon
    }
    PlainLabel {
        objectName: "status.detail"
        Layout.fillWidth: true
        text: view.detail
        font.pixelSize: Theme.subheadline
        color: Theme.muted
    }
    ColumnLayout {
        objectName: "status.rows"
        Layout.fillWidth: true
        spacing: 10
        Repeater {
            model: view.upperRows
            delegate: PlainLabel {
                required property string modelData
                Layout.fillWidth: true
                text: modelData
            }
        }
        PlainLabel {
            objectName: "status.healthReason"
            Layout.fillWidth: true
            visible: view.showsHealthReason
            text: view.healthReason
            font.pixelSize: Theme.subheadline
            color: Theme.muted
        }
        Repeater {
            model: view.lowerRows
            delegate: PlainLabel {
                required property string modelData
                Layout.fillWidth: true
                text: modelData
            }
        }
    }
}
