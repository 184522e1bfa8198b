pragma ComponentBehavior: Bound
import QtQuick
import Somvale.Screens

// One notice: a note of the controller on the notice background (dark on white while the white screen
// is lit). A warning (what tonight cannot notice or wake with) has colours and an edge of its own, and
// says when it appears or changes, so the page can bring it into view.
Rectangle {
    id: card
    required property string text
    required property bool whiteLook
    property bool warning: false
    // Whether the controller has the note now (the card's own condition, not a hidden page's).
    property bool present: true
    signal appeared(Item card)

    visible: card.present
    implicitHeight: label.implicitHeight + 24
    radius: 12
    color: card.warning ? Theme.warning(card.whiteLook) : Theme.notice(card.whiteLook)
    border.width: card.warning ? 2 : 0
    border.color: Theme.warningEdge(card.whiteLook)

    onPresentChanged: card.announce()
    onTextChanged: card.announce()
    function announce() {
        if (card.warning && card.present && card.text !== "")
            card.appeared(card)
    }

    Text {
        id: label
        objectName: card.objectName + ".text"
        x: 12
        y: 12
        width: card.width - 24
        text: card.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.subheadline
        color: card.warning ? Theme.warningText(card.whiteLook) : Theme.noticeText(card.whiteLook)
    }
}
