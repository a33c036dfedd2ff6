#pragma once

#include <QStringList>

namespace qb::ui {

// The 11 colours offered wherever a colour is picked from swatches (a
// category's colour in the Categories pane, folders, document types), in
// their order, as "#RRGGBB".
inline const QStringList& swatchColors()
{
    static const QStringList colors{
        QStringLiteral("#FF453A"), QStringLiteral("#FF9F0A"), QStringLiteral("#FFD60A"),
        QStringLiteral("#30D158"), QStringLiteral("#64D2FF"), QStringLiteral("#0A84FF"),
        QStringLiteral("#5E5CE6"), QStringLiteral("#BF5AF2"), QStringLiteral("#FF375F"),
        QStringLiteral("#AC8E68"), QStringLiteral("#8E8E93")};
    return colors;
}

} // namespace qb::ui
