#pragma once

#include <QString>

namespace qb::ui {

// A text of the library or a person as a menu or button shows it: '&' is
// doubled so that it is drawn, never taken as a mnemonic.
inline QString menuText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace qb::ui
