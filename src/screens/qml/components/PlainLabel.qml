import QtQuick
import Somvale.Screens

// A text that wraps and never renders markup: every text the screens show goes through it.
Text {
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.pixelSize: Theme.body
    color: Theme.text
}
