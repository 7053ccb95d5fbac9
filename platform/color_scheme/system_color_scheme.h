#pragma once

#include <QObject>

#include <memory>

namespace corvane {

// The system's light or dark setting for applications, and its changes. Qt 6.4 cannot tell it,
// so each system reads its own: Windows the "AppsUseLightTheme" value, elsewhere the palette.
class SystemColorScheme : public QObject {
    Q_OBJECT

public:
    // Needs the QGuiApplication.
    static std::unique_ptr<SystemColorScheme> create();

    virtual bool dark() const = 0;

signals:
    void changed(bool dark);

protected:
    using QObject::QObject;
};

} // namespace corvane
