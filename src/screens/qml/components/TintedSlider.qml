pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Somvale.Screens

// A slider drawn in one tint.
Slider {
    id: slider
    property color tint: Theme.accent

    background: Rectangle {
        x: slider.leftPadding
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        width: slider.availableWidth
        height: 4
        radius: 2
        color: Theme.line
        Rectangle {
            width: slider.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: slider.tint
        }
    }
    FocusRing {
        control: slider
        tint: slider.tint
        controlRadius: 8
    }
    handle: Rectangle {
        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        width: 24
        height: 24
        radius: 12
        color: "white"
        border.color: slider.tint
        border.width: 1
    }
}
