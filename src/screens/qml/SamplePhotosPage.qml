pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Somvale.Screens

// The sample photos page: the archive's newest frames, a refresh, and one sample photo outside a night.
PageFrame {
    id: page
    required property GuardSurface surface
    required property ScreenFacts facts

    objectName: "page.baseline"
    pageTitle: tr.calibrateTitle
    footnote: tr.foregroundLimit
    backTitle: tr.appName

    Catalogue {
        id: tr
        language: page.surface.language
    }
    SamplesView {
        id: view
        surface: page.surface
        facts: page.facts
    }
    Component.onCompleted: view.reload()

    PlainLabel {
        objectName: "samples.explanation"
        Layout.fillWidth: true
        text: view.explanation
    }
    TintedButton {
        objectName: "samples.refresh"
        Layout.fillWidth: true
        text: tr.refreshSamples
        onClicked: view.reload()
    }
    TintedButton {
        objectName: "samples.take"
        Layout.fillWidth: true
        visible: view.showsTakeSample
        enabled: view.takeSampleEnabled
        prominent: true
        text: tr.captureSample
        onClicked: view.takeSample()
    }
    PlainLabel {
        objectName: "samples.note"
        Layout.fillWidth: true
        visible: view.showsSampleNote
        text: view.sampleNote
        font.pixelSize: Theme.subheadline
        color: Theme.muted
    }
    PlainLabel {
        objectName: "samples.empty"
        Layout.fillWidth: true
        visible: view.cards.count === 0
        text: tr.samplesEmpty
        color: Theme.muted
    }
    ColumnLayout {
        objectName: "samples.list"
        Layout.fillWidth: true
        visible: view.cards.count > 0
        spacing: 14
        Repeater {
            model: view.cards
            delegate: ColumnLayout {
                id: card
                required property string key
                required property string caption
                required property string title
                required property string detail
                required property string imageUrl
                objectName: "samples.card." + card.key
                Layout.fillWidth: true
                spacing: 4
                PlainLabel {
                    objectName: "samples.caption"
                    Layout.fillWidth: true
                    text: card.caption
                    font.pixelSize: Theme.caption
                    font.family: Theme.figures
                    color: Theme.muted
                }
                PlainLabel {
                    Layout.fillWidth: true
                    text: card.title
                    font.weight: Font.DemiBold
                }
                PlainLabel {
                    Layout.fillWidth: true
                    visible: card.detail !== ""
                    text: card.detail
                    font.pixelSize: Theme.footnote
                    color: Theme.muted
                }
                RoundedImage {
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitWidth > 0 ? Math.min(160, width * implicitHeight / implicitWidth) : 0
                    visible: card.imageUrl !== ""
                    radius: 10
                    source: card.imageUrl
                }
            }
        }
    }
}
