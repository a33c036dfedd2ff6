/*
 * Measures two child views and sets their geometry directly, without a layout. The same test,
 * whether the width holds both ideal widths, drives heightForWidth(), which answers an outer
 * layout, and place(), which moves the views. Both must use the same formulas, or the pair would
 * be given a height its views do not fit.
 */
#include "AdaptivePair.h"

#include <QEvent>
#include <QResizeEvent>

#include <algorithm>

namespace qb::ui {

namespace {

// A fixed-size view (the donut) has no size hint of its own: its minimum is it.
int hintedWidth(const QWidget* widget)
{
    // A plain widget's hint is -1, so a donut fixed at 240 gives max(-1, 240) = 240.
    return std::max(widget->sizeHint().width(), widget->minimumWidth());
}

// The height a view needs at the given width, raised to its minimums so that it is not squeezed
// below them.
int heightOf(const QWidget* widget, int width)
{
    int height = widget->sizeHint().height();
    if (widget->hasHeightForWidth())
        height = widget->heightForWidth(width);
    return std::max({height, widget->minimumHeight(), widget->minimumSizeHint().height()});
}

bool isFixedWidth(const QWidget* widget)
{
    return widget->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed;
}

} // namespace

AdaptivePair::AdaptivePair(QWidget* first, QWidget* second, int sideBySideSpacing, int stackedSpacing,
                           QWidget* parent)
    : QWidget(parent)
    , first_(first)
    , second_(second)
    , sideBySideSpacing_(sideBySideSpacing)
    , stackedSpacing_(stackedSpacing)
{
    // The pair owns both views from here on, and they move and hide with it.
    first_->setParent(this);
    second_->setParent(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AdaptivePair::setArranged(std::function<void(bool sideBySide)> arranged)
{
    // Replaces an earlier callback. Before the first placement the arrangement reported is side by
    // side, the initial value.
    arranged_ = std::move(arranged);
    if (arranged_)
        arranged_(sideBySide_);
}

int AdaptivePair::idealWidth() const
{
    return hintedWidth(first_) + sideBySideSpacing_ + hintedWidth(second_);
}

QSize AdaptivePair::sizeHint() const
{
    return {idealWidth(), heightForWidth(idealWidth())};
}

QSize AdaptivePair::minimumSizeHint() const
{
    // The narrowest case is stacked, so the wider of the two minimums is enough.
    const int width = std::max(first_->minimumSizeHint().width(), second_->minimumSizeHint().width());
    return {width, heightForWidth(width)};
}

int AdaptivePair::heightForWidth(int width) const
{
    if (fitsSideBySide(width)) {
        const int firstWidth = hintedWidth(first_);
        // Side by side the taller view decides. At a width of 600 with a first view of 240 and a
        // spacing of 24, the second is measured at 336.
        return std::max(heightOf(first_, firstWidth),
                        heightOf(second_, width - firstWidth - sideBySideSpacing_));
    }
    const int firstWidth = isFixedWidth(first_) ? hintedWidth(first_) : width;
    return heightOf(first_, firstWidth) + stackedSpacing_ + heightOf(second_, width);
}

bool AdaptivePair::event(QEvent* event)
{
    // A view's size changed: the pair's height may with it.
    if (event->type() == QEvent::LayoutRequest) {
        // The outer layout is asked for a new height, and the views are placed again now because a
        // resize need not follow.
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void AdaptivePair::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void AdaptivePair::place()
{
    const int width = this->width();
    const bool side = fitsSideBySide(width);
    if (side != sideBySide_) {
        // Stored before the callback runs, so isSideBySide() already agrees with it. The callback
        // may resize a view, which is why the sizes below are measured after it.
        sideBySide_ = side;
        if (arranged_)
            arranged_(side);
        updateGeometry();
    }
    if (side) {
        const int firstWidth = hintedWidth(first_);
        first_->setGeometry(0, 0, firstWidth, heightOf(first_, firstWidth));
        const int x = firstWidth + sideBySideSpacing_;
        second_->setGeometry(x, 0, width - x, heightOf(second_, width - x));
    } else {
        const int firstWidth = isFixedWidth(first_) ? hintedWidth(first_) : width;
        const int firstHeight = heightOf(first_, firstWidth);
        // Centres a view of fixed width: 220 in a width of 500 starts at 140. Other views have the
        // full width and start at 0.
        first_->setGeometry((width - firstWidth) / 2, 0, firstWidth, firstHeight);
        const int y = firstHeight + stackedSpacing_;
        second_->setGeometry(0, y, width, heightOf(second_, width));
    }
}

} // namespace qb::ui
