pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Somvale.Screens

// A link to one settings page: its title, a chevron, and the whole row taps.
AbstractButton {
    id: link
    required property string title
    required property color primary
    required property color secondary

    text: link.title
    Accessible.name: link.text
    topPadding: 8
    bottomPadding: 8
    FocusRing {
        control: link
        tint: link.primary
        controlRadius: 6
    }
    contentItem: RowLayout {
        PlainLabel {
            Layout.fillWidth: true
            text: link.text
            color: link.primary
        }
        Text {
            text: "›"
            textFormat: Text.PlainText
            font.pixelSize: Theme.title3
            font.weight: Font.DemiBold
            color: link.secondary
        }
    }
}
