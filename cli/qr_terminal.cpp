/*
 * Encodes text as a QR code and draws it as lines of terminal characters, each line covering two
 * rows of modules.
 */
#include "cli/qr_terminal.h"

#include "common/errors.h"

#include <qrencode.h>

#include <memory>

namespace corvane::cli {

namespace {

constexpr int quietZone = 4;

struct FreeQrCode {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

} // namespace

QString renderQrForTerminal(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const std::unique_ptr<QRcode, FreeQrCode> code(
        QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1));
    if (!code)
        throw StateError("Unable to make a QR code of this text");
    const int width = code->width;
    // Takes coordinates that include the quiet zone, so dark(4, 4) reads module (0, 0); anything
    // outside the code counts as light. The lowest bit of a libqrencode module is its colour.
    const auto dark = [&](int x, int y) {
        x -= quietZone;
        y -= quietZone;
        return x >= 0 && y >= 0 && x < width && y < width && (code->data[y * width + x] & 1) != 0;
    };
    // Black on white whatever the terminal's colours, so that readers see the usual polarity.
    const QString begin = QStringLiteral("\x1b[30;47m");
    const QString end = QStringLiteral("\x1b[0m\n");
    const int size = width + 2 * quietZone;
    QString out;
    // A code 21 modules wide gives size 29 and so 15 lines; the last, at y = 28, has no lower row,
    // which is why bottom checks y + 1 first.
    for (int y = 0; y < size; y += 2) {
        out += begin;
        for (int x = 0; x < size; ++x) {
            const bool top = dark(x, y);
            const bool bottom = y + 1 < size && dark(x, y + 1);
            out += top && bottom ? QChar(0x2588)
                   : top         ? QChar(0x2580)
                   : bottom      ? QChar(0x2584)
                                 : u' ';
        }
        out += end;
    }
    return out;
}

} // namespace corvane::cli
