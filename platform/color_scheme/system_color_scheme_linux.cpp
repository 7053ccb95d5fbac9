/*
 * Tells light from dark by the lightness of the application palette's window colour, read afresh
 * on each call, and signals palette changes through an event filter on the application.
 */
#include "platform/color_scheme/system_color_scheme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace corvane {

namespace {

// The desktop's palette: a dark window colour means a dark scheme.
class PaletteColorScheme final : public SystemColorScheme {
public:
    PaletteColorScheme() { qGuiApp->installEventFilter(this); }

    bool dark() const override {
        // Lightness runs from 0 to 255, so the darker half counts as dark.
        return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange)
            emit changed(dark());
        // The event is only observed and goes on to its receiver.
        return false;
    }
};

} // namespace

std::unique_ptr<SystemColorScheme> SystemColorScheme::create() {
    return std::make_unique<PaletteColorScheme>();
}

} // namespace corvane
