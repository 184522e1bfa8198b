pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Somvale.Screens

// The settings panel's permission buttons: a quiet outlined button, dark on white while the white screen is lit.
Button {
    id: button
    required property bool whiteLook

    Accessible.name: button.text
    topPadding: 12
    bottomPadding: 12
    opacity: button.pressed ? 0.75 : 1
    font.pixelSize: Theme.subheadline
    font.weight: Font.DemiBold

    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        font: button.font
        color: Theme.primary(button.whiteLook)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        radius: 12
        color: Theme.quietFill(button.whiteLook)
        border.color: Theme.quietBorder(button.whiteLook)
        border.width: 1
    }
    FocusRing {
        control: button
        tint: Theme.focusRing(button.whiteLook)
    }
}
