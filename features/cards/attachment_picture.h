#pragma once

#include <QByteArray>
#include <QImage>
#include <QQuickItem>
#include <QSize>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// Decoding of attachment pictures; slow, so callers run them off the UI thread.

// The picture in `bytes` decoded straight to `pixelSize` (the reader scales while decoding where
// the format allows), scaled to cover it and cropped to its centre, with its corners rounded by
// `radius` pixels (transparent outside). Null when the bytes are no picture Qt reads.
QImage decodeCoverThumbnail(const QByteArray& bytes, QSize pixelSize, qreal radius);

// The threads that decode attachment pictures. Not Qt's global pool: Qt's own image scaling and
// drawing on the UI thread splits its work onto that pool and waits for it, so decodes queued
// there would stall the window.
QThreadPool* pictureDecodePool();

// The whole picture in `bytes`, scaled down to fit `maxSide` by `maxSide` when larger; null
// when the bytes are no picture Qt reads.
QImage decodeBoundedPicture(const QByteArray& bytes, int maxSide);

// Draws an already decoded QImage: the scene graph keeps it as one texture, made when the image
// changes and scaled by the renderer, so resizing or zooming never decodes or repaints it.
class AttachmentPicture : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(FillMode fillMode READ fillMode WRITE setFillMode NOTIFY fillModeChanged)

public:
    // Cover: fills the item, cropping what does not fit. Fit: the whole picture, centred.
    enum FillMode { Cover, Fit };
    Q_ENUM(FillMode)

    explicit AttachmentPicture(QQuickItem* parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    FillMode fillMode() const { return m_fillMode; }
    void setFillMode(FillMode mode);

signals:
    void imageChanged();
    void fillModeChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    QImage m_image;
    FillMode m_fillMode = Cover;
    bool m_imageChanged = false;
};

} // namespace corvane
