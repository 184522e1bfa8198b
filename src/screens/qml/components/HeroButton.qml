pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Somvale.Screens

// The big start/stop button. Its colours come from the home view's table (start, stop, on white).
Button {
    id: button
    required property HomeView view

    implicitHeight: 88
    text: button.view.heroLabel
    Accessible.name: button.text
    opacity: button.enabled ? (button.pressed ? 0.82 : 1) : 0.55
    font.pixelSize: Theme.hero
    font.bold: true

    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        font: button.font
        color: button.view.heroLabelColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        radius: 22
        color: button.view.heroFill
        border.color: button.view.heroBorder
        border.width: button.view.heroBorderWidth
    }
    FocusRing {
        control: button
        tint: Theme.focusRing(button.view.whiteLook)
        controlRadius: 22
    }
}
