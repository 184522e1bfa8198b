pragma ComponentBehavior: Bound
import QtQuick
import Somvale.Screens

// One log line: a time caption over the line's text, shown whole. A Column, not a layout: a layout
// misses the new height its wrapping text takes when the layout itself sets the text's width, and
// the text's second line would then be drawn over the line below.
Column {
    id: line
    required property string caption
    required property string lineText
    spacing: 2

    PlainLabel {
        objectName: "line.caption"
        width: line.width
        text: line.caption
        font.pixelSize: Theme.caption
        font.family: Theme.figures
        color: Theme.muted
    }
    PlainLabel {
        width: line.width
        text: line.lineText
    }
}
