pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Somvale.Screens

// The big start/stop button. Its colours come from the home view's table (start, stop, on white).
Button {
    id: button
    required property HomeView view

    implicitHeight: 88
    text: button.view.heroLabel
    Accessible.name: button.text
    opacity: button.enabled ? (button.pressed ? 0.82 : 1) : 0.55
    font.pixelSize: Theme.hero
    font.bold: true

    // Disabled while a start or stop runs, the button loses the keyboard's focus; it takes it back, shown
    // as the keyboard's, afterwards unless something else took it meanwhile (the alarm's button), so
    // Return can stop the night it started.
    property bool keyboardFocused: false
    onVisualFocusChanged: {
        if (button.visualFocus)
            button.keyboardFocused = true
    }
    onActiveFocusChanged: {
        if (!button.activeFocus && button.enabled)
            button.keyboardFocused = false
    }
    onEnabledChanged: {
        if (!button.enabled || !button.keyboardFocused)
            return
        const holder = button.Window.activeFocusItem
        if (!button.activeFocus && holder && holder !== button.Window.contentItem) {
            button.keyboardFocused = false
            return
        }
        if (!button.activeFocus)
            button.forceActiveFocus(Qt.TabFocusReason)
        button.focusReason = Qt.TabFocusReason
    }

    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        font: button.font
        color: button.view.heroLabelColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        radius: 22
        color: button.view.heroFill
        border.color: button.view.heroBorder
        border.width: button.view.heroBorderWidth
    }
    FocusRing {
        control: button
        tint: Theme.focusRing(button.view.whiteLook)
        controlRadius: 22
    }
}
