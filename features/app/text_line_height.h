#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// The line height of a TextEdit, which has no `lineHeight` of its own: every block of its
// document gets `factor` times its natural line height, again after each change of the text.
class TextLineHeight : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(qreal factor READ factor WRITE setFactor NOTIFY factorChanged)

public:
    explicit TextLineHeight(QObject* parent = nullptr);

    QQuickTextDocument* document() const { return m_document; }
    void setDocument(QQuickTextDocument* document);
    qreal factor() const { return m_factor; }
    void setFactor(qreal factor);

signals:
    void documentChanged();
    void factorChanged();

private:
    void apply();

    QPointer<QQuickTextDocument> m_document;
    QMetaObject::Connection m_changes;
    qreal m_factor = 1;
    bool m_applying = false;
};

} // namespace corvane
