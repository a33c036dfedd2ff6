/*
 * Stacks a small caption over a styled figure and sizes the box to fit them.
 */
#include "Tile.h"

#include "QBUI/Shared/ScreenStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qb::ui {

Tile::Tile(const QString& title, QLabel* value, QWidget* parent)
    : RoundedPanel(12, parent)
    , title_(ScreenStyle::plainLabel(title, this))
    , value_(value)
{
    ScreenStyle::setTextStyle(title_, ScreenStyle::TextStyle::callout);
    title_->setFont([&] {
        // Starts from the font set by the text style, so the reduction has to follow that call.
        QFont font = title_->font();
        font.setPointSizeF(font.pointSizeF() * 0.9);
        return font;
    }());
    ScreenStyle::setSecondary(title_);
    // The tile takes over the label here, so `value` must not be null.
    value_->setParent(this);
    ScreenStyle::setTextStyle(value_, ScreenStyle::TextStyle::title2, QFont::DemiBold);
    value_->setFont(ScreenStyle::tabularDigits(value_->font()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(4);
    layout->addWidget(title_);
    layout->addWidget(value_);
    // Read once: changing the figure's text later leaves this name as it was.
    setAccessibleName(title + QStringLiteral(": ") + value_->text());
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
}

} // namespace qb::ui
