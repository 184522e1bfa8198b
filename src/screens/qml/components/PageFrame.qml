pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Somvale.Screens

// The frame of every settings page: a bar with the back button and the title, then a scrolling column
// with the heading, the page's content and the footnote, always in the dark colours.
Page {
    id: frame
    required property string pageTitle
    required property string footnote
    // The title of the page the back button returns to, its name for a screen reader.
    required property string backTitle
    default property alias content: body.data
    // The height at the bottom that the alarm bar lies over: the page's end scrolls clear of it.
    property real coveredHeight: 0
    signal back

    title: frame.pageTitle
    background: Rectangle { color: Theme.bg }

    header: ToolBar {
        background: Rectangle { color: Theme.surface }
        RowLayout {
            anchors.fill: parent
            ToolButton {
                id: backButton
                objectName: "page.back"
                Accessible.name: frame.backTitle
                background: Item {}
                contentItem: Text {
                    text: "‹"
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.title2
                    color: Theme.accent
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: frame.back()
                FocusRing {
                    control: backButton
                    tint: Theme.accent
                    controlRadius: 8
                }
            }
            Text {
                Layout.fillWidth: true
                text: frame.pageTitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Theme.headline
                font.weight: Font.DemiBold
                color: Theme.text
            }
            Item { implicitWidth: 40 }
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 40 + frame.coveredHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(flick.width - 40, Theme.contentWidth)
            x: Math.round((flick.width - width) / 2)
            y: 20
            spacing: 14

            PlainLabel {
                objectName: "page.heading"
                Layout.fillWidth: true
                text: frame.pageTitle
                font.pixelSize: Theme.title2
                font.bold: true
            }
            ColumnLayout {
                id: body
                Layout.fillWidth: true
                spacing: 14
            }
            PlainLabel {
                objectName: "page.footnote"
                Layout.fillWidth: true
                text: frame.footnote
                font.pixelSize: Theme.footnote
                color: Theme.muted
            }
        }
    }
}
