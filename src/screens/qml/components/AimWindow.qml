import QtQuick
import QtQuick.Controls.Basic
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
    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    Loader {
        id: loader
        width: window.width
        sourceComponent: window.view.aimWindow === HomeView.Preview ? preview
                       : window.view.aimWindow === HomeView.Button ? button : null
    }

    Component {
        id: preview
        Item {
            objectName: "home.aimPreview"
            implicitHeight: 220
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
    Component {
        id: button
        TintedButton {
            objectName: "home.aimPreview"
            implicitHeight: 72
            text: window.tr.aimPreviewButton
            tint: Theme.tint(window.surface.whiteScreenActive)
            onClicked: window.surface.openAimPreview()
        }
    }
}
