/*
 * Makes a plain label, then changes its colour or weight to suit the style; an unknown style
 * matches neither test and leaves it unchanged.
 */
#include "FieldNameStyle.h"

#include "ScreenStyle.h"

#include <QLabel>

namespace qb::ui {

QLabel* fieldNameStyle(const QString& name, QStringView style, QWidget* parent)
{
    QLabel* label = ScreenStyle::plainLabel(name, parent);
    if (style == u"grey") {
        ScreenStyle::setSecondary(label);
    } else if (style == u"bold") {
        QFont font = label->font();
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
    }
    return label;
}

} // namespace qb::ui
