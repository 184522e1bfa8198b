pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Somvale.Screens

// A bordered button in one tint (the aim-preview, resume, refresh and sample buttons). `prominent`
// fills it with the tint; otherwise the tint is a light wash behind tinted text.
Button {
    id: button
    property color tint: Theme.accent
    property bool prominent: false
    property color labelColor: button.prominent ? Theme.onAccent : button.tint
    // Shows the focus ring whenever the button has the focus, also when it was given, not tabbed to.
    property bool ringOnAnyFocus: false

    Accessible.name: button.text
    opacity: button.enabled ? (button.pressed ? 0.75 : 1) : 0.45
    font.pixelSize: Theme.body
    font.weight: Font.DemiBold
    topPadding: 12
    bottomPadding: 12

    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        font: button.font
        color: button.labelColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        radius: 12
        color: button.prominent ? button.tint : Qt.rgba(button.tint.r, button.tint.g, button.tint.b, 0.16)
    }
    FocusRing {
        control: button
        tint: button.tint
        shown: button.visualFocus || (button.ringOnAnyFocus && button.activeFocus)
    }
}
