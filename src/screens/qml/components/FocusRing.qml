pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T

// The mark of the control that the keyboard acts on: a ring just outside it, while the focus came from
// the keyboard (a click gives a button the focus without showing it). Made a child of its control.
Rectangle {
    id: ring
    required property T.Control control
    required property color tint
    property bool shown: ring.control.visualFocus
    // The control's own corner radius; the ring keeps its distance round the corners.
    property real controlRadius: 12

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -5
    radius: ring.controlRadius + 5
    color: "transparent"
    border.width: 3
    border.color: ring.tint
    visible: ring.shown
}
