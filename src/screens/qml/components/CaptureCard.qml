pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Somvale.Screens

// The capture card: the last still's time, result, timings and reason, or the quota-retry or
// first-photo line, then during a night the judgment age, snore and upload lines, and the thumbnail.
Rectangle {
    id: card
    required property HomeView view
    required property Catalogue tr

    readonly property bool whiteLook: card.view.whiteLook
    implicitHeight: rows.implicitHeight + 28
    radius: 16
    color: Theme.card(card.whiteLook)

    ColumnLayout {
        id: rows
        x: 14
        y: 14
        width: card.width - 28
        spacing: 6

        PlainLabel {
            Layout.fillWidth: true
            text: card.tr.lastCaptureTitle
            font.pixelSize: Theme.subheadline
            font.weight: Font.DemiBold
            color: Theme.secondary(card.whiteLook)
        }
        PlainLabel {
            objectName: "home.capture.time"
            Layout.fillWidth: true
            visible: card.view.cardBody === HomeView.Readout
            text: card.view.capturedText
            font.family: Theme.figures
            color: Theme.primary(card.whiteLook)
        }
        PlainLabel {
            objectName: "home.capture.result"
            Layout.fillWidth: true
            visible: card.view.cardBody === HomeView.Readout
            text: card.view.resultText
            color: Theme.primary(card.whiteLook)
        }
        PlainLabel {
            objectName: "home.capture.latency"
            Layout.fillWidth: true
            visible: card.view.cardBody === HomeView.Readout
            text: card.view.latencyText
            font.family: Theme.figures
            font.pixelSize: Theme.subheadline
            color: Theme.primary(card.whiteLook)
        }
        PlainLabel {
            objectName: "home.capture.reason"
            Layout.fillWidth: true
            visible: card.view.showsReason
            text: card.view.reasonText
            font.pixelSize: Theme.footnote
            color: Theme.secondary(card.whiteLook)
        }
        PlainLabel {
            objectName: "home.classifyRetry"
            Layout.fillWidth: true
            visible: card.view.cardBody === HomeView.QuotaRetry
            text: card.tr.gatewayQuotaRetry
            color: Theme.primary(card.whiteLook)
        }
        PlainLabel {
            objectName: "home.capture.first"
            Layout.fillWidth: true
            visible: card.view.cardBody === HomeView.FirstPhoto
            text: card.tr.takingFirst
            color: Theme.primary(card.whiteLook)
        }
        PlainLabel {
            objectName: "home.judgmentAge"
            Layout.fillWidth: true
            visible: card.view.showsJudgmentAge
            text: card.view.judgmentAgeText
            font.family: Theme.figures
            font.pixelSize: Theme.subheadline
            font.bold: card.view.judgmentStale
            color: card.view.judgmentAgeColor
        }
        PlainLabel {
            objectName: "home.capture.snore"
            Layout.fillWidth: true
            visible: card.view.guarding
            text: card.view.snoreText
            font.pixelSize: Theme.footnote
            color: Theme.secondary(card.whiteLook)
        }
        PlainLabel {
            objectName: "home.capture.upload"
            Layout.fillWidth: true
            visible: card.view.guarding
            text: card.view.uploadNoteText
            font.pixelSize: Theme.footnote
            color: Theme.secondary(card.whiteLook)
        }
        Item {
            objectName: "home.capture.thumbnail"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(180, thumb.implicitHeight > 0 && thumb.implicitWidth > 0
                                             ? width * thumb.implicitHeight / thumb.implicitWidth : 0)
            visible: card.view.thumbnailUrl !== ""
            RoundedImage {
                id: thumb
                anchors.fill: parent
                radius: 12
                source: card.view.thumbnailUrl
            }
        }
    }
}
