#include "features/settings/qr_code_item.h"

#include <QPainter>
#include <QQuickWindow>
#include <qrencode.h>

#include <cmath>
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

QrCodeItem::ModuleLayout QrCodeItem::layoutFor(qreal side, int moduleCount,
                                               qreal devicePixelRatio) {
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    // In device pixels; the tolerance keeps a product like 249.99999 from losing a pixel.
    constexpr qreal tolerance = 1e-9;
    const qreal sidePixels = std::floor(side * ratio + tolerance);
    const qreal marginPixels = std::ceil(quietMargin * ratio - tolerance);
    const qreal area = sidePixels - 2 * marginPixels;
    if (moduleCount <= 0 || area <= 0)
        return {};
    // Modules of unequal widths (5 and 6 pixels side by side) read less reliably than a code a
    // few pixels smaller.
    const qreal module = std::floor(area / moduleCount + tolerance);
    if (module < 1)
        return {quietMargin, (side - 2 * quietMargin) / moduleCount};
    const qreal origin = marginPixels + std::floor((area - module * moduleCount) / 2);
    return {origin / ratio, module / ratio};
}

void QrCodeItem::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickPaintedItem::itemChange(change, data);
    if (change == ItemDevicePixelRatioHasChanged)
        update();
}

void QrCodeItem::paint(QPainter* painter) {
    painter->fillRect(QRectF(0, 0, width(), height()), Qt::white);
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1;
    const ModuleLayout layout = layoutFor(std::min(width(), height()), m_moduleCount, ratio);
    if (layout.module <= 0)
        return;
    const qreal module = layout.module;
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (int row = 0; row < m_moduleCount; ++row) {
        const qreal top = layout.origin + row * module;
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
            const qreal left = layout.origin + first * module;
            const qreal right = layout.origin + column * module;
            painter->fillRect(QRectF(left, top, right - left, module), Qt::black);
        }
    }
}

} // namespace corvane
