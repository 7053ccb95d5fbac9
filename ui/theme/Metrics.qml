pragma Singleton
import QtQuick

// The layout's numbers and rules, in one place: sizes, gaps, breakpoints, the type scale, and
// what follows from a width (columns, tile shapes, body widths). Widths are logical pixels.
QtObject {
    // Breakpoints: compact below 600, wide from 700 (sidebar, wider grids), desktop from 900,
    // the card list's fourth column from 1200.
    readonly property int compactBelow: 600
    readonly property int wideFrom: 700
    readonly property int desktopFrom: 900
    readonly property int widestFrom: 1200

    // The type scale, by role.
    readonly property int fontFieldLabel: 11   // a field's floating label
    readonly property int fontCaption: 12      // footnotes, bar labels, small print
    readonly property int fontSupporting: 13   // the line under an entry's or tile's title
    readonly property int fontBody: 14         // running text
    readonly property int fontBodyLarge: 15    // buttons, fields, dialog and page texts
    readonly property int fontSubtitle: 16     // entry and tile titles, reading text
    readonly property int fontLead: 17         // a call to action, the tablet tagline
    readonly property int fontHeading: 18      // a heading inside a page's body
    readonly property int fontSectionTitle: 20 // a section of a page, the viewer's title
    readonly property int fontTitle: 22        // top bars, dialogs, the sidebar's name
    readonly property int fontHeadlineSmall: 26 // the welcome title on phones
    readonly property int fontHeadline: 28     // a page's headline

    // Margins around a page's body: smaller on compact widths.
    readonly property int pageMargin: 24
    readonly property int compactPageMargin: 16

    // The page margin for a page this wide.
    function bodyMargin(pageWidth) {
        return pageWidth < compactBelow ? compactPageMargin : pageMargin
    }
    // A body centred in a page: the page less its margins, at most `maxWidth`.
    function bodyWidth(pageWidth, maxWidth) {
        return Math.max(0, Math.min(maxWidth, pageWidth - 2 * bodyMargin(pageWidth)))
    }
    // A block centred in `available` with the page margin each side, at most `maxWidth`.
    function fitWidth(available, maxWidth) {
        return Math.min(available - 2 * pageMargin, maxWidth)
    }
    // Dialogs: the frame's padding, also right of the footer's buttons, and below them.
    readonly property int dialogPadding: 24
    readonly property int dialogFooterBottom: 20

    // A dialog `preferred` wide, narrower in a small window.
    function dialogWidth(parentItem, preferred) {
        return Math.min(parentItem ? parentItem.width - 2 * pageMargin : preferred, preferred)
    }

    // The vaults workspace: the sidebar from `wideFrom`, the bottom bar below.
    readonly property int sidebarWidth: 220
    readonly property int bottomBarHeight: 80
    readonly property int vaultGridGap: 18
    readonly property int vaultTileMinWidth: 240

    function isWide(width) {
        return width >= wideFrom
    }
    // The vault grid's columns and tile shape (width / height) by the grid's width.
    function vaultColumns(gridWidth) {
        if (gridWidth < wideFrom)
            return 2
        return Math.max(1, Math.floor((gridWidth + vaultGridGap) / (vaultTileMinWidth + vaultGridGap)))
    }
    function vaultTileAspect(gridWidth) {
        return gridWidth < wideFrom ? 1.15 : 1.55
    }

    // The card list, by the width of its body.
    readonly property int cardGridTopMargin: 20
    readonly property int cardGridBottomMargin: 32
    readonly property int messageWidth: 420

    function cardColumns(width) {
        return width < wideFrom ? 2 : width < widestFrom ? 3 : 4
    }
    function cardTileAspect(width) {
        return width < wideFrom ? 0.99 : 1.45
    }
    function cardGridGap(width) {
        return width < wideFrom ? 12 : 18
    }
    function cardSideMargin(width) {
        return width < wideFrom ? 16 : 36
    }
    // One tile in whole pixels: the columns and their gaps fill the width between the margins.
    function cardTileWidth(width) {
        const columns = cardColumns(width)
        const inner = width - 2 * cardSideMargin(width) - (columns - 1) * cardGridGap(width)
        return Math.max(0, Math.floor(inner / columns))
    }
    function cardTileHeight(width) {
        return Math.round(cardTileWidth(width) / cardTileAspect(width))
    }

    // The add card page: its body, and the content field 12 to 24 lines high (it scrolls
    // inside beyond that).
    readonly property int addCardMaxWidth: 760
    readonly property int contentFieldMinLines: 12
    readonly property int contentFieldMaxLines: 24

    function contentFieldLines(lineCount) {
        return Math.max(contentFieldMinLines, Math.min(contentFieldMaxLines, lineCount))
    }

    // The card detail page's body.
    readonly property int cardDetailMaxWidth: 900

    // The recovery page: 760 from `desktopFrom`, else at most 520 inside the page margins; its
    // word grids have three columns from `compactBelow` wide, two below.
    readonly property int recoveryWideWidth: 760
    readonly property int recoveryNarrowWidth: 520
    readonly property int recoveryGridGap: 10

    function recoveryContentWidth(available) {
        if (available >= desktopFrom)
            return recoveryWideWidth
        return Math.max(0, Math.min(recoveryNarrowWidth, available - 2 * pageMargin))
    }
    function recoveryColumns(gridWidth) {
        return gridWidth < compactBelow ? 2 : 3
    }
    function recoveryCellWidth(gridWidth) {
        const columns = recoveryColumns(gridWidth)
        return Math.max(0, (gridWidth - (columns - 1) * recoveryGridGap) / columns)
    }

    // The welcome screen: a centred column on phones and tablets, brand and actions side by
    // side on desktops.
    readonly property int welcomeColumnGap: 100 // between the desktop's brand and actions
    readonly property int welcomeActionsWidth: 360
    readonly property int welcomeActionsGap: 72 // between the tagline and the actions

    function welcome(width) {
        if (width < compactBelow)
            return { layout: "phone", twoColumns: false, logo: 120, titleSize: fontHeadlineSmall,
                     taglineSize: fontSubtitle, buttonHeight: 52, contentWidth: 420 }
        if (width < desktopFrom)
            return { layout: "tablet", twoColumns: false, logo: 132, titleSize: fontHeadline,
                     taglineSize: fontLead, buttonHeight: 54, contentWidth: 480 }
        return { layout: "desktop", twoColumns: true, logo: 180, titleSize: fontHeadline,
                 taglineSize: fontSubtitle, buttonHeight: 52, contentWidth: 980 }
    }
}
