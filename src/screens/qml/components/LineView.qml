pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Somvale.Screens

// One log line: a time caption over the line's text, shown whole.
ColumnLayout {
    id: line
    required property string caption
    required property string lineText
    spacing: 2

    PlainLabel {
        objectName: "line.caption"
        Layout.fillWidth: true
        text: line.caption
        font.pixelSize: Theme.caption
        font.family: Theme.figures
        color: Theme.muted
    }
    PlainLabel {
        Layout.fillWidth: true
        text: line.lineText
    }
}
