/*
 * Turns a width into a set of sizes and announces the whole set with one signal when the width
 * changes.
 */
#include "features/onboarding/welcome_page.h"

namespace corvane {

namespace {

// Material's type scale, which the desktop layout uses for its title and tagline.
constexpr int headlineMedium = 28;
constexpr int titleMedium = 16;

} // namespace

WelcomeSizes welcomeSizesFor(qreal availableWidth) {
    // The limits are exclusive: 599 gives the phone, 600 the tablet, 900 the desktop.
    if (availableWidth < 600)
        return {QStringLiteral("phone"), false, 120, 26, 16, 52, 420};
    if (availableWidth < 900)
        return {QStringLiteral("tablet"), false, 132, 28, 17, 54, 480};
    return {QStringLiteral("desktop"), true, 180, headlineMedium, titleMedium, 52, 980};
}

WelcomeLayout::WelcomeLayout(QObject* parent)
    : QObject(parent)
    , m_sizes(welcomeSizesFor(0)) {}

void WelcomeLayout::setAvailableWidth(qreal width) {
    // qFuzzyCompare is relative and unsuited to comparing with 0; adding 1 avoids that.
    if (qFuzzyCompare(width + 1, m_availableWidth + 1))
        return;
    m_availableWidth = width;
    m_sizes = welcomeSizesFor(width);
    emit changed();
}

} // namespace corvane
