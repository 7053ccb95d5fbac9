#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// The welcome screen's sizes for the width available to it: a centred column on phones and
// tablets, brand and actions side by side on desktops.
struct WelcomeSizes {
    QString layout;   // "phone", "tablet" or "desktop"
    bool twoColumns;  // the brand left of the actions
    int logo;         // the logo's side
    int titleSize;    // the title's pixel size
    int taglineSize;  // the tagline's pixel size
    int buttonHeight; // the primary button's height
    int contentWidth; // the body's width at most

    friend bool operator==(const WelcomeSizes&, const WelcomeSizes&) = default;
};

WelcomeSizes welcomeSizesFor(qreal availableWidth);

// The layout in use, for QML: set `availableWidth`, bind to the rest.
class WelcomeLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY changed)
    Q_PROPERTY(QString layout READ layout NOTIFY changed)
    Q_PROPERTY(bool twoColumns READ twoColumns NOTIFY changed)
    Q_PROPERTY(int logo READ logo NOTIFY changed)
    Q_PROPERTY(int titleSize READ titleSize NOTIFY changed)
    Q_PROPERTY(int taglineSize READ taglineSize NOTIFY changed)
    Q_PROPERTY(int buttonHeight READ buttonHeight NOTIFY changed)
    Q_PROPERTY(int contentWidth READ contentWidth NOTIFY changed)
    // Between the desktop's brand and actions, and the actions column's width there.
    Q_PROPERTY(int columnGap READ columnGap CONSTANT)
    Q_PROPERTY(int actionsWidth READ actionsWidth CONSTANT)
    // Between the tagline and the actions in a single column.
    Q_PROPERTY(int actionsGap READ actionsGap CONSTANT)

public:
    explicit WelcomeLayout(QObject* parent = nullptr);

    qreal availableWidth() const { return m_availableWidth; }
    void setAvailableWidth(qreal width);

    QString layout() const { return m_sizes.layout; }
    bool twoColumns() const { return m_sizes.twoColumns; }
    int logo() const { return m_sizes.logo; }
    int titleSize() const { return m_sizes.titleSize; }
    int taglineSize() const { return m_sizes.taglineSize; }
    int buttonHeight() const { return m_sizes.buttonHeight; }
    int contentWidth() const { return m_sizes.contentWidth; }
    static int columnGap() { return 100; }
    static int actionsWidth() { return 360; }
    static int actionsGap() { return 72; }

signals:
    void changed();

private:
    qreal m_availableWidth = 0;
    WelcomeSizes m_sizes;
};

} // namespace corvane
