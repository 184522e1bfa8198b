pragma ComponentBehavior: Bound
import QtQuick
import Somvale.Screens

// The aim window: the live preview with its badge, or outside a night the button that opens it; the two
// never exist together, and during a night without a preview there is nothing.
Item {
    id: window
    required property GuardSurface surface
    required property HomeView view
    required property Catalogue tr

    objectName: "home.aimWindow"
    visible: window.view.aimWindow !== HomeView.Hidden
    implicitHeight: content.implicitHeight

    // Each part exists only while it is due: a repeater of one or none, whose delegate is made in this
    // file's context (a Loader's sourceComponent is not, on Qt 6.4, once components are bound).
    Column {
        id: content
        width: window.width

        Repeater {
            model: window.view.aimWindow === HomeView.Preview ? 1 : 0
            delegate: Item {
                objectName: "home.aimPreview"
                width: content.width
                implicitHeight: 220
                height: implicitHeight
                AimPreview {
                    objectName: "home.aimPreview.picture"
                    anchors.fill: parent
                    radius: 18
                    source: window.surface.previewSink
                }
                Rectangle {
                    x: 10
                    y: parent.height - height - 10
                    width: badge.implicitWidth + 20
                    height: badge.implicitHeight + 12
                    radius: 8
                    color: Theme.badgeBackground
                    Text {
                        id: badge
                        anchors.centerIn: parent
                        text: window.tr.aimAtPillow
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.subheadline
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                }
            }
        }
        Repeater {
            model: window.view.aimWindow === HomeView.Button ? 1 : 0
            delegate: TintedButton {
                objectName: "home.aimPreview"
                width: content.width
                implicitHeight: 72
                text: window.tr.aimPreviewButton
                tint: Theme.tint(window.surface.whiteScreenActive)
                onClicked: window.surface.openAimPreview()
            }
        }
    }
}
