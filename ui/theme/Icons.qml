pragma Singleton
import QtQuick

// The Material icon font's code points by name, and the font itself.
QtObject {
    readonly property string family: loader.name

    readonly property string add: "\ue145"
    readonly property string addCircle: "\ue147"
    readonly property string arrowBack: "\ue5c4"
    readonly property string article: "\uef42"
    readonly property string attachFile: "\ue226"
    readonly property string backup: "\ue864"
    readonly property string block: "\ue14b"
    readonly property string brokenImage: "\ue3ad"
    readonly property string bugReport: "\ue868"
    readonly property string callSplit: "\ue0b6"
    readonly property string check: "\ue5ca"
    readonly property string checkCircle: "\ue86c"
    readonly property string checklist: "\ue6b1"
    readonly property string chevronRight: "\ue5cc"
    readonly property string close: "\ue5cd"
    readonly property string cloudOff: "\ue2c1"
    readonly property string deleteForever: "\ue92b"
    readonly property string description: "\ue873"
    readonly property string devices: "\ue1b1"
    readonly property string download: "\uf090"
    readonly property string edit: "\ue3c9"
    readonly property string error: "\ue000"
    readonly property string expandLess: "\ue5ce"
    readonly property string expandMore: "\ue5cf"
    readonly property string fitScreen: "\uea10"
    readonly property string folder: "\ue2c7"
    readonly property string folderOpen: "\ue2c8"
    readonly property string folderZip: "\ueb2c"
    readonly property string history: "\ue889"
    readonly property string image: "\ue3f4"
    readonly property string info: "\ue88e"
    readonly property string infoOutline: "\ue88f"
    readonly property string insertDriveFile: "\ue24d"
    readonly property string key: "\ue73c"
    readonly property string notifications: "\ue7f4"
    readonly property string openInNew: "\ue89e"
    readonly property string phonelinkLock: "\ue0dc"
    readonly property string pictureAsPdf: "\ue415"
    readonly property string publicGlobe: "\ue80b"
    readonly property string qrCodeScanner: "\uf206"
    readonly property string radioButtonChecked: "\ue837"
    readonly property string restore: "\ue8b3"
    readonly property string search: "\ue8b6"
    readonly property string searchOff: "\uea76"
    readonly property string security: "\ue32a"
    readonly property string settings: "\ue8b8"
    readonly property string share: "\ue80d"
    readonly property string shield: "\ue9e0"
    readonly property string storage: "\ue1db"
    readonly property string sync: "\ue627"
    readonly property string upload: "\uf09b"
    readonly property string verifiedUser: "\ue8e8"
    readonly property string visibility: "\ue8f4"
    readonly property string warning: "\ue002"
    readonly property string zoomIn: "\ue8ff"
    readonly property string zoomOut: "\ue900"

    // The glyph of an attachment kind named by the view-models ("image", "pdf", "text",
    // "archive", "file").
    function forKind(kind) {
        switch (kind) {
        case "image":
            return image
        case "pdf":
            return pictureAsPdf
        case "text":
            return article
        case "archive":
            return folderZip
        default:
            return insertDriveFile
        }
    }

    property FontLoader loader: FontLoader {
        source: "qrc:/Corvane/Ui/fonts/MaterialIcons-Regular.ttf"
    }
}
