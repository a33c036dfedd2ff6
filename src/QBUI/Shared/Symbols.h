#pragma once

#include <QIcon>
#include <QString>
#include <QStringView>

class QToolButton;
class QWidget;

namespace qb::ui::Symbols {

// The icons of the windows come from the desktop's icon theme. Screens name
// an icon by its symbol name ("checkmark.seal.fill"); this one map turns it
// into a freedesktop icon name. An unknown symbol gives an empty icon.
QString themeName(QStringView symbol);
QIcon icon(QStringView symbol);

// A borderless button showing the symbol, with `help` as its tooltip and
// spoken name (a button that shows only a symbol).
QToolButton* button(QStringView symbol, const QString& help, QWidget* parent = nullptr);

// Makes sure a theme is in use: without a desktop session Qt names none, and
// then the bundled-with-the-system breeze theme is taken.
void installTheme();

} // namespace qb::ui::Symbols
