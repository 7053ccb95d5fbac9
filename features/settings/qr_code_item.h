#pragma once

#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace corvane {

// A QR code of `text`: black square modules on white, in a square of 220 logical pixels that
// keeps a white quiet margin of at least 10. Each module is a whole number of device pixels,
// the code centred. The smallest version that holds the text, error correction level L.
class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    static constexpr qreal size = 220;
    static constexpr qreal quietMargin = 10;

    // Where the modules go in a square of `side` logical pixels: the code's top-left corner
    // (both axes) and one module's side, each a whole number of device pixels.
    struct ModuleLayout {
        qreal origin = 0;
        qreal module = 0;
    };
    static ModuleLayout layoutFor(qreal side, int moduleCount, qreal devicePixelRatio);

    explicit QrCodeItem(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

    // Modules per side of the code; 0 when the text cannot be encoded (or is empty).
    int moduleCount() const { return m_moduleCount; }

    void paint(QPainter* painter) override;

protected:
    // The modules snap to the window's device pixels: another ratio paints them anew.
    void itemChange(ItemChange change, const ItemChangeData& data) override;

signals:
    void textChanged();

private:
    QString m_text;
    int m_moduleCount = 0;
    // Row by row, true for a dark module.
    std::vector<bool> m_modules;
};

} // namespace corvane
