#include "EmptyContentView.h"

#include "ScreenStyle.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>

namespace qb::ui {

namespace {

// Description lines wrap at this width rather than run across a wide window.
constexpr int descriptionWidth = 520;

} // namespace

EmptyContentView::EmptyContentView(QStringView symbol, const QString& title, QWidget* parent)
    : QWidget(parent)
{
    using namespace ScreenStyle;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(48, 48, 48, 48);
    column->setSpacing(0);
    column->addStretch(1);

    QLabel* icon = symbolLabel(symbol, 64, std::nullopt, this);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    QLabel* heading = wrappingLabel(title, this);
    heading->setAlignment(Qt::AlignHCenter);
    heading->setMaximumWidth(descriptionWidth);
    setTextStyle(heading, TextStyle::title2, QFont::DemiBold);
    column->addLayout(centredRow(heading));
    column->addSpacing(10);

    description_ = new QVBoxLayout;
    description_->setSpacing(8);
    column->addLayout(description_);
    column->addSpacing(20);

    actions_ = new QHBoxLayout;
    actions_->setSpacing(12);
    actions_->addStretch(1);
    actions_->addStretch(1);
    column->addLayout(actions_);
    column->addStretch(1);
}

QLabel* EmptyContentView::addDescription(const QString& text)
{
    QLabel* label = ScreenStyle::wrappingLabel(text, this);
    label->setAlignment(Qt::AlignHCenter);
    label->setMaximumWidth(descriptionWidth);
    ScreenStyle::setSecondary(label);
    description_->addLayout(ScreenStyle::centredRow(label));
    return label;
}

void EmptyContentView::addAction(QAbstractButton* button)
{
    button->setParent(this);
    // Room around the title, as in a dialog's button row.
    button->setMinimumWidth(button->sizeHint().width() + 16);
    // Between the two stretches, so that the row stays centred.
    actions_->insertWidget(actions_->count() - 1, button, 0, Qt::AlignVCenter);
}

} // namespace qb::ui
