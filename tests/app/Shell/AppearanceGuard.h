#pragma once
// For tests that switch between the light and dark appearances: puts the
// application's style and palette back as they were when it goes, so the
// tests after it draw as they always do.
#include "SolContacts/Widgets/Appearance.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

namespace sol::test {

class AppearanceGuard
{
public:
    AppearanceGuard() : m_style(QApplication::style()->name()), m_palette(QApplication::palette()) {}
    ~AppearanceGuard()
    {
        QApplication::setStyle(m_style);
        QApplication::setPalette(m_palette);
    }
    AppearanceGuard(const AppearanceGuard&) = delete;
    AppearanceGuard& operator=(const AppearanceGuard&) = delete;

    static void use(bool dark)
    {
        auto& app = *static_cast<QApplication*>(QCoreApplication::instance());
        dark ? appearance::applyDark(app) : appearance::applyLight(app);
    }

private:
    QString m_style;
    QPalette m_palette;
};

} // namespace sol::test
