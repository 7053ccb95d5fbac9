#include "features/settings/qr_code_item.h"

#include <QPainter>
#include <qrencode.h>

#include <memory>

namespace corvane {

QrCodeItem::QrCodeItem(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setImplicitSize(size, size);
    // Crisp module edges: a smoothed edge reads as grey to a scanner.
    setAntialiasing(false);
}

void QrCodeItem::setText(const QString& text) {
    if (m_text == text)
        return;
    m_text = text;
    m_modules.clear();
    m_moduleCount = 0;
    const QByteArray bytes = text.toUtf8();
    // Version 0 asks for the smallest that fits; the library picks the modes of each segment.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        bytes.isEmpty() ? nullptr
                        : QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1),
        &QRcode_free);
    if (code) {
        m_moduleCount = code->width;
        m_modules.reserve(static_cast<std::size_t>(code->width) * code->width);
        for (int i = 0; i < code->width * code->width; ++i)
            m_modules.push_back((code->data[i] & 1) != 0);
    }
    emit textChanged();
    update();
}

void QrCodeItem::paint(QPainter* painter) {
    painter->fillRect(QRectF(0, 0, width(), height()), Qt::white);
    const qreal area = std::min(width(), height()) - 2 * quietMargin;
    if (m_moduleCount == 0 || area <= 0)
        return;
    const qreal module = area / m_moduleCount;
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (int row = 0; row < m_moduleCount; ++row) {
        const qreal top = quietMargin + row * module;
        // One rectangle per run of dark modules; shared edges leave no seams.
        int column = 0;
        while (column < m_moduleCount) {
            if (!m_modules[static_cast<std::size_t>(row * m_moduleCount + column)]) {
                ++column;
                continue;
            }
            const int first = column;
            while (column < m_moduleCount &&
                   m_modules[static_cast<std::size_t>(row * m_moduleCount + column)])
                ++column;
            const qreal left = quietMargin + first * module;
            const qreal right = quietMargin + column * module;
            painter->fillRect(QRectF(left, top, right - left, module), Qt::black);
        }
    }
}

} // namespace corvane
