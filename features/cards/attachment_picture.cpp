/*
 * Decodes picture bytes to a wanted size and draws a finished image in a Qt Quick item. Both
 * decoders ask the reader for the picture's size first, set a smaller target where that helps, and
 * only then read. The item's setters store the new state and request a repaint with `update`;
 * `updatePaintNode` then makes a texture only if `m_imageChanged` is set, but works out the
 * rectangles on each call that draws.
 */
#include "features/cards/attachment_picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>

namespace corvane {

namespace {

// The picture's size as shown, after its orientation tag is applied.
QSize orientedSize(const QImageReader& reader) {
    // A 4000 by 3000 file tagged with a quarter turn counts as 3000 by 4000.
    const QSize size = reader.size();
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)
               ? size.transposed()
               : size;
}

// The reader's scaled size is in the file's orientation.
QSize fileOrientedSize(const QImageReader& reader, QSize shown) {
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)
               ? shown.transposed()
               : shown;
}

Q_GLOBAL_STATIC(QThreadPool, decodePool)

} // namespace

QThreadPool* pictureDecodePool() {
    return decodePool();
}

QImage decodeCoverThumbnail(const QByteArray& bytes, QSize pixelSize, qreal radius) {
    if (pixelSize.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize original = orientedSize(reader);
    if (original.isValid()) {
        // The larger ratio covers both sides: 4000 by 3000 for a 200 by 200 thumbnail gives
        // max(0.05, 0.067), so the picture is decoded at about 267 by 200.
        const qreal scale = std::max(qreal(pixelSize.width()) / original.width(),
                                     qreal(pixelSize.height()) / original.height());
        // Only ever down: a small picture is scaled up once below, smoothly.
        if (scale < 1) {
            // Rounding up, with the target as the floor, keeps a side from ending a pixel short
            // and being scaled up again below.
            const QSize scaled(
                std::max(pixelSize.width(), int(std::ceil(original.width() * scale))),
                std::max(pixelSize.height(), int(std::ceil(original.height() * scale))));
            reader.setScaledSize(fileOrientedSize(reader, scaled));
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Pictures smaller than the target, or whose size the reader could not tell beforehand, get
    // their covering size here.
    if (image.size() != pixelSize)
        image = image.scaled(pixelSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect crop((image.width() - pixelSize.width()) / 2,
                     (image.height() - pixelSize.height()) / 2, pixelSize.width(),
                     pixelSize.height());
    QImage rounded(pixelSize, QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixelSize)), radius, radius);
    painter.fillPath(path, QBrush(image.copy(crop)));
    painter.end();
    return rounded;
}

QImage decodeBoundedPicture(const QByteArray& bytes, int maxSide) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize original = orientedSize(reader);
    // With a `maxSide` of 1000, 4000 by 3000 becomes 1000 by 750.
    if (original.isValid() && (original.width() > maxSide || original.height() > maxSide))
        reader.setScaledSize(
            fileOrientedSize(reader, original.scaled(maxSide, maxSide, Qt::KeepAspectRatio)));
    return reader.read();
}

AttachmentPicture::AttachmentPicture(QQuickItem* parent)
    : QQuickItem(parent) {
    // Without this flag the scene graph would not call `updatePaintNode`.
    setFlag(ItemHasContents);
}

void AttachmentPicture::setImage(const QImage& image) {
    // The keys identify shared pixel data, so no pixels are compared, and equal pictures decoded
    // separately count as different.
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    m_imageChanged = true;
    setImplicitSize(image.width(), image.height());
    emit imageChanged();
    update();
}

void AttachmentPicture::setFillMode(FillMode mode) {
    if (mode == m_fillMode)
        return;
    m_fillMode = mode;
    emit fillModeChanged();
    update();
}

void AttachmentPicture::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

// With a threaded render loop this runs on the render thread while the GUI thread waits, which is
// why it may read the members.
QSGNode* AttachmentPicture::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        // The node owns its texture, so both go here, and the next node needs a new one.
        delete node;
        m_imageChanged = true;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        m_imageChanged = true;
    }
    if (m_imageChanged) {
        // The texture is made once per image; the node deletes the previous one.
        node->setTexture(window()->createTextureFromImage(m_image));
        m_imageChanged = false;
    }
    const QSizeF source = m_image.size();
    const QRectF bounds = boundingRect();
    if (m_fillMode == Cover) {
        // The centre of the picture, in the item's proportions.
        const qreal scale =
            std::min(source.width() / bounds.width(), source.height() / bounds.height());
        // In image pixels: a 400 by 200 picture in a 100 by 100 item has scale 2, so a 200 by 200
        // region starting at x = 100 is drawn.
        const QSizeF region = bounds.size() * scale;
        node->setSourceRect(QRectF(
            QPointF((source.width() - region.width()) / 2, (source.height() - region.height()) / 2),
            region));
        node->setRect(bounds);
    } else {
        // Here the item gets the margins: the same picture is shown at 100 by 50, starting at y =
        // 25.
        const QSizeF shown = source.scaled(bounds.size(), Qt::KeepAspectRatio);
        node->setSourceRect(QRectF(QPointF(0, 0), source));
        node->setRect(QRectF(
            QPointF((bounds.width() - shown.width()) / 2, (bounds.height() - shown.height()) / 2),
            shown));
    }
    return node;
}

} // namespace corvane
