#pragma once

#include <QString>

namespace corvane::cli {

// `text` as a QR code (smallest version, error correction level L) drawn with half-block
// characters, two modules per character cell, black on white with a quiet zone of 4 modules.
QString renderQrForTerminal(const QString& text);

} // namespace corvane::cli
