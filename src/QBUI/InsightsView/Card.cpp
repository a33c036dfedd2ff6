/*
 * Stacks a headline label over the content widget on a rounded panel; the layout makes the content
 * a child of the card, which then owns it.
 */
#include "Card.h"

#include "QBUI/Shared/ScreenStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qb::ui {

Card::Card(const QString& title, QWidget* content, QWidget* parent)
    : RoundedPanel(12, parent)
    , title_(ScreenStyle::plainLabel(title, this))
    , content_(content)
{
    ScreenStyle::setTextStyle(title_, ScreenStyle::TextStyle::headline);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(title_);
    layout->addWidget(content_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace qb::ui
