/*
 * Keeps one label per currency sum in a row and decides which of them fit, with a counting label
 * standing in for the rest. setTotals() brings the labels in line with the totals; it and the
 * show, resize, font and direction events all end in arrange(), which shows, hides and places the
 * labels. No QLayout is involved, so the size hints must use the same spacing and label widths as
 * arrange().
 */
#include "AmountStrip.h"

#include "QBUI/Shared/AmountText.h"
#include "QBUI/Shared/ScreenStyle.h"

#include <QEvent>
#include <QLabel>

#include <algorithm>

namespace qb::ui {

AmountStrip::AmountStrip(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    more_ = new QLabel(this);
    more_->setTextFormat(Qt::PlainText);
    more_->setObjectName(QStringLiteral("moreAmounts"));
    more_->hide();
}

void AmountStrip::setTotals(const core::ReceiptTotals& totals)
{
    // The sums shown keep their labels: totals change with every save while
    // receipts are read, and a label shown or hidden asks the window system
    // where the pointer is.
    const auto sums = totals.sortedAmounts();
    // Labels are matched to sums by position, not by currency: going from three sums to two
    // deletes the last label and rewrites the others where they differ.
    while (amounts_.size() > sums.size())
        delete amounts_.takeLast();
    for (qsizetype i = 0; i < sums.size(); ++i) {
        const core::ReceiptTotals::Amount& sum = sums[i];
        if (i < amounts_.size()) {
            if (amounts_[i]->currencyCode() != sum.currencyCode)
                amounts_[i]->setCurrencyCode(sum.currencyCode);
            if (amounts_[i]->amount() != sum.amount)
                amounts_[i]->setAmount(sum.amount);
            continue;
        }
        auto* amount = new AmountText(sum.amount, sum.currencyCode, this);
        QFont medium = amount->font();
        medium.setWeight(QFont::Medium);
        amount->setFont(medium);
        amounts_.append(amount);
    }
    // After the sums, so that it reads after them.
    more_->raise();
    updateGeometry();
    // Called directly because new totals may leave the strip's size as it was, and then no resize
    // event would place the labels.
    arrange();
}

QStringList AmountStrip::texts() const
{
    QStringList texts;
    for (const AmountText* amount : amounts_)
        texts.append(amount->text());
    return texts;
}

int AmountStrip::shownCount() const
{
    // isVisibleTo() ignores whether the strip itself is on screen, so this also answers before the
    // first show.
    return static_cast<int>(std::count_if(amounts_.begin(), amounts_.end(), [this](const AmountText* amount) {
        return amount->isVisibleTo(this);
    }));
}

QLabel* AmountStrip::moreLabel() const
{
    return more_->isVisibleTo(this) ? more_ : nullptr;
}

QString AmountStrip::moreText(qsizetype leftOut) const
{
    // The count passed to tr() only picks the plural form; the digits come from the locale through
    // %1.
    return tr("+%1 more", nullptr, static_cast<int>(leftOut))
        .arg(ScreenStyle::locale().toString(qint64(leftOut)));
}

int AmountStrip::rowHeight() const
{
    // Counts the "more" label even while it is hidden, so the row keeps its height when the label
    // comes and goes.
    int height = more_->sizeHint().height();
    for (const AmountText* amount : amounts_)
        height = std::max(height, amount->sizeHint().height());
    return height;
}

QSize AmountStrip::sizeHint() const
{
    int width = 0;
    for (const AmountText* amount : amounts_)
        width += (width > 0 ? spacing : 0) + amount->sizeHint().width();
    return {width, rowHeight()};
}

QSize AmountStrip::minimumSizeHint() const
{
    if (amounts_.isEmpty())
        return {0, rowHeight()};
    // The width arrange() gives the label when no sum fits, so the label is whole even at the
    // minimum.
    return {more_->fontMetrics().horizontalAdvance(moreText(amounts_.size())) + 2, rowHeight()};
}

void AmountStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void AmountStrip::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
        updateGeometry();
        arrange();
    }
}

void AmountStrip::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // arrange() places nothing while the strip is hidden, so the first real placement happens
    // here.
    arrange();
}

void AmountStrip::arrange()
{
    // Until it is laid out in a shown row, every sum counts as shown.
    if (!isVisible()) {
        for (AmountText* amount : std::as_const(amounts_))
            amount->show();
        more_->hide();
        return;
    }
    const int available = width();
    const qsizetype count = amounts_.size();
    const auto widthOf = [](const QWidget* widget) { return widget->sizeHint().width(); };
    const auto moreWidth = [this](qsizetype leftOut) {
        return more_->fontMetrics().horizontalAdvance(moreText(leftOut)) + 2;
    };
    // The most sums that fit whole, with "+N more" after them when any is
    // left out.
    qsizetype shown = 0;
    int used = 0;
    for (qsizetype i = 0; i < count; ++i) {
        // With 200 available, sums 80, 70 and 60 wide and a label 50 wide, the first needs 80 + 12
        // + 50 = 142 and fits; the second needs 162 + 12 + 50 = 224, so one sum shows before "+2
        // more".
        const int next = used + (i > 0 ? spacing : 0) + widthOf(amounts_[i]);
        const qsizetype leftOut = count - i - 1;
        const int needed = leftOut > 0 ? next + spacing + moreWidth(leftOut) : next;
        if (needed > available)
            break;
        used = next;
        shown = i + 1;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int height = this->height();
    int x = 0;
    const auto place = [&](QWidget* widget, int widgetWidth) {
        const int top = (height - widget->sizeHint().height()) / 2;
        // x counts from the leading edge: at 200 available, an 80 wide first sum starts at 0, or
        // at 120 from right to left.
        widget->setGeometry(rtl ? available - x - widgetWidth : x, top, widgetWidth,
                            widget->sizeHint().height());
        x += widgetWidth + spacing;
    };
    QStringList leftOut;
    for (qsizetype i = 0; i < count; ++i) {
        AmountText* amount = amounts_[i];
        amount->setVisible(i < shown);
        if (i < shown)
            place(amount, widthOf(amount));
        else
            leftOut.append(amount->text());
    }
    more_->setVisible(!leftOut.isEmpty());
    if (!leftOut.isEmpty()) {
        // The text is set before placing because place() takes the height from the label's size
        // hint.
        more_->setText(moreText(leftOut.size()));
        more_->setToolTip(ScreenStyle::plainToolTip(leftOut.join(u'\n')));
        place(more_, moreWidth(leftOut.size()));
    }
}

} // namespace qb::ui
