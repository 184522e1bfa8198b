pragma ComponentBehavior: Bound
import QtQuick
import Somvale.Screens

// One notice: a note of the controller on the warning background (dark on white while the white screen is lit).
Rectangle {
    id: card
    required property string text
    required property bool whiteLook

    implicitHeight: label.implicitHeight + 24
    radius: 12
    color: Theme.notice(card.whiteLook)

    Text {
        id: label
        x: 12
        y: 12
        width: card.width - 24
        text: card.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.subheadline
        color: Theme.noticeText(card.whiteLook)
    }
}
