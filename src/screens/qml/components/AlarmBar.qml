pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Somvale.Screens

// The alarm bar over the bottom of the whole screen. While the siren sounds: the headline in white on
// dark red and the stop-sound button, which takes the keyboard's focus as the alarm begins, so Space or
// Return silences the siren whatever had the focus before (Stop guard, say). Once the sound is stopped
// the bar stays for the rest of the night, quiet and of the same size, with no control in it: a second
// press there does nothing, and the next alarm rings in the same place. The keyboard's focus is left
// on the bar itself, where Space and Return press nothing.
Rectangle {
    id: bar
    required property GuardSurface surface
    required property Catalogue tr
    readonly property bool ringing: bar.surface.alarming
    readonly property bool whiteLook: bar.surface.whiteScreenActive

    implicitHeight: column.implicitHeight + 32
    // Quiet, it is a card on the page's own colour, opaque over the page's end.
    color: bar.ringing ? Theme.alarmRed : Theme.page(bar.whiteLook)

    function takeFocusIfRinging() {
        if (bar.ringing)
            stopSound.forceActiveFocus()
    }
    Component.onCompleted: bar.takeFocusIfRinging()
    onRingingChanged: {
        if (bar.ringing)
            stopSound.forceActiveFocus()
        else if (stopSound.activeFocus)
            bar.forceActiveFocus()
    }

    Rectangle {
        anchors.fill: parent
        visible: !bar.ringing
        radius: 16
        color: Theme.card(bar.whiteLook)
        border.color: Theme.quietBorder(bar.whiteLook)
        border.width: 1
    }

    // Presses anywhere on the bar stop here, never reaching the page under it; the wheel still scrolls it.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    // The ringing bar's layout stays in place when it goes quiet, unseen, so the bar keeps its size.
    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: bar.width - 32
        spacing: 10
        opacity: bar.ringing ? 1 : 0

        Text {
            objectName: "alarm.headline"
            Layout.fillWidth: true
            // Unseen while quiet: nothing to read out either.
            Accessible.ignored: !bar.ringing
            text: bar.surface.headline
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.title2
            font.bold: true
            color: "white"
        }
        TintedButton {
            id: stopSound
            objectName: "alarm.stopSound"
            Layout.fillWidth: true
            Layout.minimumHeight: 56
            enabled: bar.ringing
            Accessible.ignored: !bar.ringing
            text: bar.tr.stopSound
            tint: "white"
            prominent: true
            labelColor: Theme.ink
            font.pixelSize: Theme.title3
            font.bold: true
            ringOnAnyFocus: true
            onClicked: bar.surface.acknowledgeAlarm()
        }
    }

    Text {
        objectName: "alarm.quietNote"
        visible: !bar.ringing
        anchors.fill: parent
        anchors.margins: 16
        text: bar.tr.soundStoppedHere
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: Theme.subheadline
        color: Theme.secondary(bar.whiteLook)
    }
}
