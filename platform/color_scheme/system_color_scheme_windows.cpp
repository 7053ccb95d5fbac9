#include "platform/color_scheme/system_color_scheme.h"
#include "platform/windows/app_mode.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

namespace corvane {

namespace {

// The app mode from the registry, read again whenever the system announces a change of it.
class AppModeColorScheme final : public SystemColorScheme, public QAbstractNativeEventFilter {
public:
    AppModeColorScheme()
        : m_dark(readDark()) {
        qGuiApp->installNativeEventFilter(this);
    }

    bool dark() const override { return m_dark; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "windows_generic_MSG" || !windows::isAppModeChangeMessage(message))
            return false;
        // The notice reaches every top-level window: changed once per change of mode.
        const bool dark = readDark();
        if (dark != m_dark) {
            m_dark = dark;
            emit changed(dark);
        }
        return false;
    }

private:
    // Unreadable (older systems): light, as Windows itself.
    static bool readDark() { return !windows::appsUseLightTheme().value_or(true); }

    bool m_dark;
};

} // namespace

std::unique_ptr<SystemColorScheme> SystemColorScheme::create() {
    return std::make_unique<AppModeColorScheme>();
}

} // namespace corvane
