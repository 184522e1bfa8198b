pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Somvale.Screens

// The question when the window is closed during a night: keep guarding (the default, also Escape and a
// click beside it) or stop the night and quit.
Dialog {
    id: dialog
    required property Catalogue tr
    signal stopAndQuit

    objectName: "close.question"
    modal: true
    anchors.centerIn: parent
    width: Math.min(parent.width - 40, 440)
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onOpened: keep.forceActiveFocus()

    background: Rectangle {
        radius: 16
        color: Theme.surface
        border.color: Theme.line
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 14
        PlainLabel {
            objectName: "close.title"
            Layout.fillWidth: true
            text: dialog.tr.closeDuringNightTitle
            font.pixelSize: Theme.title3
            font.bold: true
        }
        PlainLabel {
            objectName: "close.body"
            Layout.fillWidth: true
            text: dialog.tr.closeDuringNightBody
            color: Theme.muted
        }
        TintedButton {
            id: keep
            objectName: "close.keepGuarding"
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: dialog.tr.keepGuarding
            prominent: true
            focus: true
            ringOnAnyFocus: true
            Keys.onReturnPressed: keep.clicked()
            Keys.onEnterPressed: keep.clicked()
            onClicked: dialog.close()
        }
        TintedButton {
            id: quit
            objectName: "close.stopAndQuit"
            Layout.fillWidth: true
            text: dialog.tr.stopAndQuit
            tint: Theme.text
            Keys.onReturnPressed: quit.clicked()
            Keys.onEnterPressed: quit.clicked()
            onClicked: {
                dialog.close()
                dialog.stopAndQuit()
            }
        }
    }
}
