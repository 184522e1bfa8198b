pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Somvale.Screens

// The alarm bar over the bottom of the whole screen while the siren sounds: the headline in white on
// dark red and the stop-sound button, which takes the keyboard's focus as the bar appears, so Space or
// Return silences the siren whatever had the focus before (Stop guard, say).
Rectangle {
    id: bar
    required property GuardSurface surface
    required property Catalogue tr

    implicitHeight: column.implicitHeight + 32
    color: Theme.alarmRed

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: bar.width - 32
        spacing: 10

        Text {
            objectName: "alarm.headline"
            Layout.fillWidth: true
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
            text: bar.tr.stopSound
            tint: "white"
            prominent: true
            labelColor: Theme.ink
            font.pixelSize: Theme.title3
            font.bold: true
            ringOnAnyFocus: true
            onClicked: bar.surface.acknowledgeAlarm()
            Component.onCompleted: stopSound.forceActiveFocus()
        }
    }
}
