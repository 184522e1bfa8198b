pragma ComponentBehavior: Bound
import QtQuick

// The open/closed mark of a collapsible card: a chevron as tall as the text beside it, pointing
// down while the card is closed and up while it is open.
Canvas {
    id: mark
    required property real size
    required property bool open
    required property color color

    implicitWidth: mark.size
    implicitHeight: mark.size
    rotation: mark.open ? 180 : 0
    onColorChanged: mark.requestPaint()
    onWidthChanged: mark.requestPaint()
    onHeightChanged: mark.requestPaint()

    onPaint: {
        const ctx = mark.getContext("2d")
        ctx.reset()
        const w = mark.width
        const h = mark.height
        ctx.lineWidth = Math.max(2, Math.round(mark.size / 8))
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        ctx.strokeStyle = mark.color
        ctx.beginPath()
        ctx.moveTo(w * 0.18, h * 0.34)
        ctx.lineTo(w * 0.5, h * 0.66)
        ctx.lineTo(w * 0.82, h * 0.34)
        ctx.stroke()
    }
}
