import QtQuick
import Corvane.Ui

// One glyph of the icon font; decorative, so screen readers skip it.
Text {
    id: icon

    property real size: 24

    font.family: Icons.family
    font.pixelSize: size
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true

    Behavior on color { ColorAnimation { duration: 200 } }
}
