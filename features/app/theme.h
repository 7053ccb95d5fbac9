#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace corvane {

// The colour roles the screens name, for light and dark, from one seed colour. Follows the
// system's light or dark setting unless `mode` fixes one (the gallery does).
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY changed)
    Q_PROPERTY(QColor mutedText READ mutedText NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY changed)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY changed)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY changed)
    Q_PROPERTY(QColor onInverseSurface READ onInverseSurface NOTIFY changed)
    Q_PROPERTY(int animationDuration READ animationDuration CONSTANT)

public:
    enum class Mode { system, light, dark };
    Q_ENUM(Mode)

    // The one instance the QML engine and the host share.
    static Theme* instance();
    static Theme* create(QQmlEngine*, QJSEngine*);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    // What the system says; the host calls it when the system's setting changes.
    void setSystemDark(bool dark);
    bool dark() const { return m_mode == Mode::system ? m_systemDark : m_mode == Mode::dark; }

    QColor primary() const { return tone(dark() ? 80 : 40); }
    QColor onPrimary() const { return tone(dark() ? 20 : 100); }
    QColor primaryContainer() const { return tone(dark() ? 30 : 90); }
    QColor onPrimaryContainer() const { return tone(dark() ? 90 : 10); }
    QColor surface() const { return neutral(dark() ? 6 : 98); }
    QColor onSurface() const { return neutral(dark() ? 90 : 10); }
    QColor surfaceContainerLow() const { return neutral(dark() ? 10 : 96); }
    QColor surfaceContainer() const { return neutral(dark() ? 12 : 94); }
    QColor surfaceContainerHigh() const { return neutral(dark() ? 17 : 92); }
    QColor mutedText() const { return neutralVariant(dark() ? 80 : 30); }
    QColor outline() const { return neutralVariant(dark() ? 60 : 50); }
    QColor outlineVariant() const { return neutralVariant(dark() ? 30 : 80); }
    QColor error() const { return dark() ? QColor(0xff, 0xb4, 0xab) : QColor(0xba, 0x1a, 0x1a); }
    QColor errorContainer() const {
        return dark() ? QColor(0x93, 0x00, 0x0a) : QColor(0xff, 0xda, 0xd6);
    }
    QColor onErrorContainer() const {
        return dark() ? QColor(0xff, 0xda, 0xd6) : QColor(0x41, 0x00, 0x02);
    }
    QColor inverseSurface() const { return neutral(dark() ? 90 : 20); }
    QColor onInverseSurface() const { return neutral(dark() ? 20 : 95); }
    // A change of theme animates over this many milliseconds.
    int animationDuration() const { return 200; }

signals:
    void changed();

private:
    explicit Theme(QObject* parent = nullptr);
    // Tones 0 (black) to 100 (white) of the seed's hue at three chroma levels.
    QColor tone(int lightness) const;
    QColor neutral(int lightness) const;
    QColor neutralVariant(int lightness) const;

    Mode m_mode = Mode::system;
    bool m_systemDark = false;
};

} // namespace corvane
