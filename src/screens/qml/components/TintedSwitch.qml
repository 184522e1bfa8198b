pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Somvale.Screens

// A switch with its label on the leading side and the track in one tint while on.
Switch {
    id: control
    property color tint: Theme.accent
    property color labelColor: Theme.text

    Accessible.name: control.text
    font.pixelSize: Theme.subheadline
    spacing: 12
    leftPadding: 0

    indicator: Rectangle {
        x: control.width - width - control.rightPadding
        y: control.topPadding + control.availableHeight / 2 - height / 2
        implicitWidth: 50
        implicitHeight: 30
        radius: 15
        color: control.checked ? control.tint : Theme.line
        Rectangle {
            x: control.checked ? parent.width - width - 2 : 2
            y: 2
            width: 26
            height: 26
            radius: 13
            color: "white"
        }
    }
    FocusRing {
        control: control
        tint: control.tint
        controlRadius: 8
    }
    contentItem: Text {
        rightPadding: control.indicator.width + control.spacing
        text: control.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: control.font
        color: control.labelColor
        verticalAlignment: Text.AlignVCenter
    }
}
