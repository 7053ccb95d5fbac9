/*
 * Holds the one theme object and turns a lightness into a colour of the seed's hue. The colour
 * roles are worked out from `dark()` at each read, so the single `changed` signal is enough to
 * make bindings fetch them anew.
 */
#include "features/app/theme.h"

#include <QQmlEngine>

namespace corvane {

namespace {

// The seed: a calm blue, hue 218.
constexpr float seedHue = 218.0F / 360.0F;

QColor hslTone(float saturation, int lightness) {
    return QColor::fromHslF(seedHue, saturation, static_cast<float>(lightness) / 100.0F);
}

} // namespace

Theme::Theme(QObject* parent)
    : QObject(parent) {}

Theme* Theme::instance() {
    static Theme theme; // lives as long as the process; QML must not delete it
    return &theme;
}

Theme* Theme::create(QQmlEngine*, QJSEngine*) {
    Theme* theme = instance();
    QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
    return theme;
}

void Theme::setMode(Mode mode) {
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit changed();
}

void Theme::setSystemDark(bool dark) {
    if (m_systemDark == dark)
        return;
    m_systemDark = dark;
    // Under a fixed mode `dark()` ignores the system's value, which is kept for a return to
    // `system`.
    if (m_mode == Mode::system)
        emit changed();
}

QColor Theme::tone(int lightness) const {
    return hslTone(0.62F, lightness);
}

QColor Theme::neutral(int lightness) const {
    return hslTone(0.08F, lightness);
}

QColor Theme::neutralVariant(int lightness) const {
    return hslTone(0.14F, lightness);
}

} // namespace corvane
