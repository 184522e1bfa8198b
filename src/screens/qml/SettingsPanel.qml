pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Somvale.Screens

// The collapsible settings card of the home screen: language, fill light, interval, brightness or
// torch, the three settings pages, permissions, the cloud line and the version. Every control shows
// the controller's value and changes it only through the controller.
Rectangle {
    id: panel
    required property GuardSurface surface
    required property ScreenFacts facts
    required property Catalogue tr
    signal openRoute(string route)

    property bool open: false
    readonly property bool whiteLook: panel.surface.whiteScreenActive
    readonly property color primary: Theme.primary(panel.whiteLook)
    readonly property color secondary: Theme.secondary(panel.whiteLook)
    readonly property color tint: Theme.tint(panel.whiteLook)

    implicitHeight: column.implicitHeight + 28
    radius: 16
    color: Theme.card(panel.whiteLook)

    SettingsView {
        id: view
        surface: panel.surface
        facts: panel.facts
    }

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: panel.width - 28
        spacing: 0

        AbstractButton {
            id: toggle
            objectName: "settings.toggle"
            Layout.fillWidth: true
            implicitHeight: Math.max(32, implicitContentHeight)
            text: panel.tr.settingsClosed
            Accessible.name: toggle.text
            onClicked: panel.open = !panel.open
            FocusRing {
                control: toggle
                tint: panel.tint
                controlRadius: 6
            }
            contentItem: RowLayout {
                PlainLabel {
                    objectName: "settings.toggle.label"
                    Layout.fillWidth: true
                    text: toggle.text
                    font.weight: Font.DemiBold
                    color: panel.primary
                }
                DisclosureMark {
                    objectName: "settings.toggle.mark"
                    Layout.alignment: Qt.AlignVCenter
                    size: Theme.body
                    open: panel.open
                    color: panel.tint
                }
            }
        }

        ColumnLayout {
            objectName: "settings.content"
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: panel.open
            spacing: 18

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                PlainLabel {
                    Layout.fillWidth: true
                    text: panel.tr.languageLabel
                    font.pixelSize: Theme.subheadline
                    font.weight: Font.DemiBold
                    color: panel.primary
                }
                RowLayout {
                    objectName: "settings.language"
                    Layout.fillWidth: true
                    spacing: 0
                    Repeater {
                        model: ["中文", "English"]
                        delegate: AbstractButton {
                            id: segment
                            required property string modelData
                            required property int index
                            objectName: segment.index === 0 ? "settings.language.zh" : "settings.language.en"
                            Layout.fillWidth: true
                            implicitHeight: 34
                            text: segment.modelData
                            Accessible.name: segment.text
                            onClicked: view.chooseLanguage(segment.index)
                            FocusRing {
                                control: segment
                                tint: panel.tint
                                controlRadius: 8
                            }
                            background: Rectangle {
                                radius: 8
                                color: view.languageIndex === segment.index ? panel.tint : "transparent"
                                border.color: Theme.quietBorder(panel.whiteLook)
                                border.width: 1
                            }
                            contentItem: Text {
                                text: segment.text
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                font.pixelSize: Theme.subheadline
                                color: view.languageIndex === segment.index
                                       ? (panel.whiteLook ? "white" : Theme.onAccent) : panel.primary
                            }
                        }
                    }
                }
            }

            ColumnLayout {
                objectName: "settings.light"
                Layout.fillWidth: true
                spacing: 10
                PlainLabel {
                    Layout.fillWidth: true
                    text: panel.tr.sectionLight
                    font.pixelSize: Theme.subheadline
                    font.weight: Font.DemiBold
                    color: panel.primary
                }
                Repeater {
                    model: 2
                    delegate: AbstractButton {
                        id: row
                        required property int index
                        readonly property bool chosen: (row.index === 0) === view.frontScreen
                        objectName: row.index === 0 ? "settings.fill.front" : "settings.fill.rear"
                        Layout.fillWidth: true
                        implicitHeight: Math.max(28, implicitContentHeight)
                        text: row.index === 0 ? view.frontName : view.rearName
                        Accessible.name: row.text
                        onClicked: view.chooseFillMode(row.index)
                        FocusRing {
                            control: row
                            tint: panel.tint
                            controlRadius: 6
                        }
                        contentItem: RowLayout {
                            spacing: 10
                            Rectangle {
                                implicitWidth: 20
                                implicitHeight: 20
                                radius: 10
                                color: row.chosen ? panel.tint : "transparent"
                                border.color: panel.tint
                                border.width: 2
                            }
                            PlainLabel {
                                Layout.fillWidth: true
                                text: row.text
                                color: panel.primary
                            }
                        }
                    }
                }
                PlainLabel {
                    objectName: "settings.fillHint"
                    Layout.fillWidth: true
                    text: view.fillHint
                    font.pixelSize: Theme.footnote
                    color: panel.secondary
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    PlainLabel {
                        objectName: "settings.intervalCaption"
                        Layout.fillWidth: true
                        text: view.intervalCaption
                        font.pixelSize: Theme.subheadline
                        color: panel.primary
                    }
                    TintedSlider {
                        id: interval
                        objectName: "settings.interval"
                        Layout.fillWidth: true
                        Accessible.name: panel.tr.intervalLabel
                        from: 5
                        to: 10
                        stepSize: 1
                        snapMode: Slider.SnapAlways
                        tint: panel.tint
                        value: panel.surface.intervalSeconds
                        onMoved: {
                            view.moveInterval(interval.value)
                            interval.value = Qt.binding(() => panel.surface.intervalSeconds)
                        }
                    }
                }
                ColumnLayout {
                    objectName: "settings.brightnessBlock"
                    Layout.fillWidth: true
                    visible: view.frontScreen
                    spacing: 6
                    PlainLabel {
                        objectName: "settings.brightnessCaption"
                        Layout.fillWidth: true
                        text: view.brightnessCaption
                        font.pixelSize: Theme.subheadline
                        color: panel.primary
                    }
                    TintedSlider {
                        id: brightness
                        objectName: "settings.brightness"
                        Layout.fillWidth: true
                        Accessible.name: panel.tr.brightnessLabel
                        from: 0.05
                        to: 1
                        stepSize: 0.05
                        snapMode: Slider.SnapAlways
                        tint: panel.tint
                        value: panel.surface.screenBrightness
                        onMoved: {
                            panel.surface.setScreenBrightness(brightness.value)
                            brightness.value = Qt.binding(() => panel.surface.screenBrightness)
                        }
                    }
                }
                ColumnLayout {
                    objectName: "settings.torchBlock"
                    Layout.fillWidth: true
                    visible: !view.frontScreen
                    spacing: 8
                    TintedSwitch {
                        id: torch
                        objectName: "settings.torch"
                        Layout.fillWidth: true
                        text: view.torchSwitch
                        labelColor: panel.primary
                        checked: panel.surface.torchEnabled
                        onToggled: {
                            panel.surface.setTorchEnabled(torch.checked)
                            torch.checked = Qt.binding(() => panel.surface.torchEnabled)
                        }
                    }
                    PlainLabel {
                        objectName: "settings.torchCaption"
                        Layout.fillWidth: true
                        text: view.torchCaption
                        font.pixelSize: Theme.subheadline
                        color: panel.primary
                    }
                    TintedSlider {
                        id: torchLevel
                        objectName: "settings.torchLevel"
                        Layout.fillWidth: true
                        visible: view.torchLevelSupported
                        Accessible.name: panel.tr.torchLevelLabel
                        from: 0.01
                        to: 1
                        stepSize: 0.01
                        snapMode: Slider.SnapAlways
                        value: panel.surface.torchLevel
                        onMoved: {
                            panel.surface.setTorchLevel(torchLevel.value)
                            torchLevel.value = Qt.binding(() => panel.surface.torchLevel)
                        }
                    }
                    PlainLabel {
                        Layout.fillWidth: true
                        objectName: "settings.torchHint"
                        text: view.torchHint
                        font.pixelSize: Theme.footnote
                        color: panel.secondary
                    }
                }
            }

            ColumnLayout {
                objectName: "settings.phone"
                Layout.fillWidth: true
                spacing: 8
                PlainLabel {
                    Layout.fillWidth: true
                    text: panel.tr.sectionPhone
                    font.pixelSize: Theme.subheadline
                    font.weight: Font.DemiBold
                    color: panel.primary
                }
                RouteButton {
                    objectName: "settings.route.status"
                    Layout.fillWidth: true
                    title: panel.tr.healthTitle
                    primary: panel.primary
                    secondary: panel.secondary
                    onClicked: panel.openRoute("status")
                }
                RouteButton {
                    objectName: "settings.route.baseline"
                    Layout.fillWidth: true
                    title: panel.tr.calibrateTitle
                    primary: panel.primary
                    secondary: panel.secondary
                    onClicked: panel.openRoute("baseline")
                }
                RouteButton {
                    objectName: "settings.route.logs"
                    Layout.fillWidth: true
                    title: panel.tr.logsTitle
                    primary: panel.primary
                    secondary: panel.secondary
                    onClicked: panel.openRoute("logs")
                }
            }

            ColumnLayout {
                objectName: "settings.permissions"
                Layout.fillWidth: true
                spacing: 8
                PlainLabel {
                    Layout.fillWidth: true
                    text: panel.tr.sectionPermissions
                    font.pixelSize: Theme.subheadline
                    font.weight: Font.DemiBold
                    color: panel.primary
                }
                PlainLabel {
                    objectName: "settings.purpose"
                    Layout.fillWidth: true
                    text: panel.surface.notificationPurpose
                    font.pixelSize: Theme.footnote
                    color: panel.secondary
                }
                QuietButton {
                    objectName: "settings.mic"
                    Layout.fillWidth: true
                    whiteLook: panel.whiteLook
                    visible: view.showsMicButton
                    text: panel.tr.micButton
                    onClicked: panel.surface.requestMicrophone()
                }
                PlainLabel {
                    objectName: "settings.micNote"
                    Layout.fillWidth: true
                    visible: view.showsMicNote
                    text: view.micNote
                    font.pixelSize: Theme.footnote
                    color: panel.secondary
                }
                QuietButton {
                    objectName: "settings.notify"
                    Layout.fillWidth: true
                    whiteLook: panel.whiteLook
                    visible: view.showsNotificationButton
                    text: panel.tr.notifyButton
                    onClicked: panel.surface.requestNotifications()
                }
                PlainLabel {
                    objectName: "settings.notifyNote"
                    Layout.fillWidth: true
                    visible: view.showsNotificationNote
                    text: view.notificationNote
                    font.pixelSize: Theme.footnote
                    color: panel.secondary
                }
            }

            PlainLabel {
                objectName: "settings.cloud"
                Layout.fillWidth: true
                text: panel.surface.cloudStatusLine
                font.pixelSize: Theme.footnote
                color: panel.secondary
            }
            PlainLabel {
                objectName: "settings.cloudProblem"
                Layout.fillWidth: true
                visible: view.showsCloudProblem
                text: view.cloudProblem
                font.pixelSize: Theme.footnote
                color: panel.secondary
            }
            PlainLabel {
                objectName: "settings.version"
                Layout.fillWidth: true
                text: view.versionLabel
                font.pixelSize: Theme.footnote
                color: panel.secondary
            }
        }
    }
}
