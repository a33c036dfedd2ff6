/*
 * Builds a scrolling form by stacking widgets in one column. addSection() appends a panel and
 * hands back its row layout, which the static addSwitch(), addLabelled() and addCaption() fill.
 * These take the panel from the layout's parentWidget(), so the layout must already belong to a
 * widget. finish() comes last, because a section added after it would land below the stretch.
 */
#include "GroupedForm.h"

#include "ScreenStyle.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace qb::ui {

GroupedForm::GroupedForm(QWidget* parent)
    : QWidget(parent)
    , scroll_(new QScrollArea(this))
    , content_(new QWidget(scroll_))
    , column_(new QVBoxLayout(content_))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Lets the content follow the width of the scroll area; otherwise it would keep its own size,
    // and wrapping labels would not adapt to the window.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    column_->setContentsMargins(24, 20, 24, 20);
    column_->setSpacing(10);
    scroll_->setWidget(content_);
    outer->addWidget(scroll_);
}

QVBoxLayout* GroupedForm::addSection(const QString& header)
{
    if (!header.isEmpty()) {
        QLabel* title = ScreenStyle::plainLabel(header, content_);
        ScreenStyle::setTextStyle(title, ScreenStyle::TextStyle::headline, QFont::DemiBold);
        title->setContentsMargins(0, 8, 0, 0);
        column_->addWidget(title);
    }
    auto* frame = new QFrame(content_);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* rows = new QVBoxLayout(frame);
    rows->setContentsMargins(12, 10, 12, 10);
    rows->setSpacing(10);
    column_->addWidget(frame);
    return rows;
}

QLabel* GroupedForm::caption(const QString& text, QWidget* parent)
{
    QLabel* label = ScreenStyle::wrappingLabel(text, parent);
    QFont small = label->font();
    // Scaled from the label's own font, so that captions follow the chosen text size: 10 points
    // become 8.5.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    ScreenStyle::setSecondary(label);
    return label;
}

QCheckBox* GroupedForm::addSwitch(QVBoxLayout& rows, const QString& title, const QString& description)
{
    QWidget* parent = rows.parentWidget();
    // The switch and its caption share one box, so they stand 2 apart while the panel's wider row
    // spacing separates the pair from its neighbours.
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* check = new QCheckBox(title, box);
    column->addWidget(check);
    if (!description.isEmpty()) {
        // The caption is a label of its own, so the switch also carries the text for screen
        // readers.
        check->setAccessibleDescription(description);
        QLabel* under = caption(description, box);
        // Under the switch's title, past its box.
        under->setContentsMargins(check->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, check) + 6,
                                  0, 0, 0);
        column->addWidget(under);
    }
    rows.addWidget(box);
    return check;
}

QHBoxLayout* GroupedForm::addLabelled(QVBoxLayout& rows, const QString& label, QWidget* control,
                                      const QString& description)
{
    QWidget* parent = rows.parentWidget();
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    QLabel* title = ScreenStyle::wrappingLabel(label, parent);
    title->setBuddy(control);
    text->addWidget(title);
    if (!description.isEmpty())
        text->addWidget(caption(description, parent));
    row->addLayout(text, 1);
    // Without a control the row holds only its text, and the caller can add to the returned
    // layout.
    if (control) {
        control->setParent(parent);
        // A name the caller has already set is kept.
        if (control->accessibleName().isEmpty())
            control->setAccessibleName(label);
        // Beside a lone title the control is centred; with a description the text is taller, and
        // the control stays level with the title.
        row->addWidget(control, 0, description.isEmpty() ? Qt::AlignVCenter : Qt::AlignTop);
    }
    rows.addLayout(row);
    return row;
}

QLabel* GroupedForm::addCaption(QVBoxLayout& rows, const QString& text)
{
    QLabel* label = caption(text, rows.parentWidget());
    rows.addWidget(label);
    return label;
}

void GroupedForm::finish()
{
    column_->addStretch(1);
}

} // namespace qb::ui
