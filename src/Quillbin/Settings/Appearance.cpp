/*
 * Switches the whole application between the system's look and a light or dark one. The stored
 * text becomes a Mode, and apply puts the matching style, palette and icon theme on the
 * application object. What the system supplied is recorded once, just before the first light or
 * dark look replaces it, and later calls work from that record. The record and the mode last
 * applied are shared by the functions here and live as long as the process.
 */
#include "Appearance.h"

#include "ContrastStyle.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

namespace qb::app::Appearance {

namespace {

// What the system gave the application before the first change, so that
// "follow the system" can give it back.
struct SystemLook {
    bool taken = false;
    QString styleName;
    QPalette palette;
    QString iconTheme;
};

// The icon theme drawn for a look: the light or dark one of the theme in
// use ("breeze" and "breeze-dark"), when the system has it.
QString iconThemeFor(Mode mode, const QString& current)
{
    // With "breeze-dark" in use, base becomes "breeze", so light looks for "breeze" and dark for
    // "breeze-dark". A theme counts as present when a search folder holds its index.theme;
    // otherwise the theme in use stays.
    QString base = current;
    base.remove(QStringLiteral("-dark"));
    const QString wanted = mode == Mode::dark ? base + QStringLiteral("-dark") : base;
    for (const QString& folder : QIcon::themeSearchPaths()) {
        if (QFileInfo::exists(folder + u'/' + wanted + QStringLiteral("/index.theme")))
            return wanted;
    }
    return current;
}

// Built on first use, because a palette at namespace scope would be constructed before main.
SystemLook& systemLook()
{
    static SystemLook look;
    return look;
}

Mode current = Mode::system;

} // namespace

Mode stored(const foundation::Defaults& defaults)
{
    const std::optional<QString> value = defaults.text(appearanceKey.toString());
    // The match is exact, so "Dark" or an unset value follows the system.
    if (value == QLatin1String("light"))
        return Mode::light;
    if (value == QLatin1String("dark"))
        return Mode::dark;
    return Mode::system;
}

void apply(const foundation::Defaults& defaults)
{
    apply(stored(defaults));
}

QPalette lightPalette()
{
    // This instance is made only to read its palette, so it is deleted here. The factory returns
    // null for a style it cannot make.
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    QPalette palette = fusion ? fusion->standardPalette() : QPalette();
    delete fusion;
    palette.setColor(QPalette::Highlight, QColor(0, 122, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(40, 40, 43);
    const QColor base(30, 30, 32);
    const QColor text(236, 236, 238);
    const QColor disabled(128, 128, 132);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(46, 46, 50));
    palette.setColor(QPalette::ToolTipBase, QColor(58, 58, 62));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 155));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(58, 58, 62));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(255, 105, 97));
    palette.setColor(QPalette::Light, QColor(78, 78, 84));
    palette.setColor(QPalette::Midlight, QColor(64, 64, 70));
    palette.setColor(QPalette::Mid, QColor(70, 70, 76));
    palette.setColor(QPalette::Dark, QColor(20, 20, 22));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(100, 170, 255));
    palette.setColor(QPalette::LinkVisited, QColor(190, 140, 255));
    // setColor without a group writes all groups, so the disabled colours must come after the
    // general ones, or 128, 128, 132 would be overwritten by 236, 236, 238.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Base, window);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 76));
    return palette;
}

void apply(Mode mode)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    SystemLook& look = systemLook();
    if (!look.taken) {
        // Nothing to give back while the system's look was never left.
        if (mode == Mode::system)
            return;
        look.taken = true;
        look.styleName = app->style()->name();
        look.palette = QApplication::palette();
        look.iconTheme = QIcon::themeName();
    }
    // Repeating light or dark stops here, while a repeated return to the system is carried out
    // again.
    if (mode == current && mode != Mode::system)
        return;
    current = mode;
    if (mode == Mode::system) {
        if (QStyle* style = QStyleFactory::create(look.styleName))
            QApplication::setStyle(style);
        QApplication::setPalette(look.palette);
        QIcon::setThemeName(look.iconTheme);
        return;
    }
    // setStyle takes ownership and deletes the style it replaces, so going from light to dark
    // keeps the ContrastStyle already there and changes only palette and icons.
    if (!dynamic_cast<ContrastStyle*>(app->style()))
        QApplication::setStyle(new ContrastStyle);
    QApplication::setPalette(mode == Mode::dark ? darkPalette() : lightPalette());
    // Dark symbols on a dark window would not show.
    QIcon::setThemeName(iconThemeFor(mode, look.iconTheme));
}

} // namespace qb::app::Appearance
