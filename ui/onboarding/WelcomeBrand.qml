import QtQuick
import Corvane.Features
import Corvane.Ui

// The logo, the product's name and (unless `tagline` is off) its tagline, centred.
Column {
    id: brand

    property int logoSize: 120
    property int titleSize: Metrics.fontHeadlineSmall
    property int taglineSize: Metrics.fontSubtitle
    property bool tagline: true

    spacing: 16

    Image {
        objectName: "welcomeLogo"
        anchors.horizontalCenter: parent.horizontalCenter
        width: brand.logoSize
        height: brand.logoSize
        source: "qrc:/Corvane/Ui/assets/icons/corvane_foreground.png"
        sourceSize.width: 2 * brand.logoSize
        sourceSize.height: 2 * brand.logoSize
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        Accessible.ignored: true
    }
    Text {
        objectName: "welcomeTitle"
        width: parent.width
        text: "Corvane"
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: brand.titleSize
        font.weight: Font.DemiBold
        font.letterSpacing: -0.5
        color: Theme.onSurface
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        objectName: "welcomeTagline"
        width: parent.width
        visible: brand.tagline
        text: qsTr("Your data.\nYour devices.\nYour control.")
        horizontalAlignment: Text.AlignHCenter
        lineHeight: 1.25
        font.pixelSize: brand.taglineSize
        color: Theme.mutedText
        wrapMode: Text.Wrap
    }
}
