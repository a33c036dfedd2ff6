/*
 * Shows a tip either inside a layout or as a pop-over, and anchor_ tells the two apart. A pop-over
 * positions itself with place(), run again by the event filter; a tip without an anchor instead
 * adjusts its minimum height on resize.
 */
#include "TipView.h"

#include "ScreenStyle.h"
#include "Symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace qb::ui {

TipView::TipView(Tip tip, QWidget* parent)
    : QFrame(parent)
    , tip_(tip)
{
    setObjectName(TipCenter::identifier(tip));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    const TipCenter::Content content = TipCenter::content(tip);
    setAccessibleName(content.title);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(10);
    row->addWidget(ScreenStyle::symbolLabel(content.symbol, 28, ScreenStyle::accentColor(this), this), 0,
                   Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = ScreenStyle::wrappingLabel(content.title, this);
    title->setObjectName(QStringLiteral("tipTitle"));
    ScreenStyle::setTextStyle(title, ScreenStyle::TextStyle::headline);
    texts->addWidget(title);
    QLabel* message = ScreenStyle::wrappingLabel(content.message, this);
    message->setObjectName(QStringLiteral("tipMessage"));
    ScreenStyle::setSecondary(message);
    texts->addWidget(message);
    row->addLayout(texts, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeTip"));
    close->setAutoRaise(true);
    close->setText(QStringLiteral("×"));
    close->setToolTip(tr("Close Tip"));
    close->setAccessibleName(tr("Close Tip"));
    row->addWidget(close, 0, Qt::AlignTop);
    connect(close, &QToolButton::clicked, this, [this] {
        // The tip hides even when there is no shared center to record the closing.
        if (TipCenter* center = TipCenter::shared())
            center->close(tip_);
        hide();
    });
}

// The anchor's window becomes the parent and owns the view. Nothing here calls show(), so in a
// window already visible the caller must.
TipView* TipView::popover(Tip tip, QWidget& anchor)
{
    auto* view = new TipView(tip, anchor.window());
    view->anchor_ = &anchor;
    view->setFixedWidth(320);
    // Both are watched: the window for its size, the anchor for moves within its layout.
    anchor.window()->installEventFilter(view);
    anchor.installEventFilter(view);
    view->place();
    return view;
}

void TipView::place()
{
    // anchor_ turns null when the anchor is destroyed, and the tip then stays put.
    if (!anchor_ || !parentWidget())
        return;
    adjustSize();
    QPoint below = anchor_->mapTo(parentWidget(), QPoint(0, anchor_->height() + 4));
    // Keeps a 4-pixel margin: in an 800-wide window a 320-wide tip starts at 476 at most. The
    // inner max keeps the upper bound from falling below 4, which std::clamp doesn't allow.
    below.setX(std::clamp(below.x(), 4, std::max(4, parentWidget()->width() - width() - 4)));
    move(below);
    raise();
}

void TipView::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (anchor_)
        return;
    const int needed = heightForWidth(width());
    // Setting the height can cause another resize; the comparison ends that cycle.
    if (needed > 0 && needed != minimumHeight())
        setMinimumHeight(needed);
}

bool TipView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show)
        place();
    return QFrame::eventFilter(watched, event);
}

} // namespace qb::ui
