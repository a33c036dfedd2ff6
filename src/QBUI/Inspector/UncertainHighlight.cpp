/*
 * Paints a tinted area behind a form control while its value is marked as unsure. setOn() switches
 * the mark and the control's accessible description together; an event filter on the control and
 * the widgets up to the host then keeps place and visibility in step through follow().
 */
#include "UncertainHighlight.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace qb::ui {

// The area reaches beyond the control, and a form's rows reach to the edges
// of the form: it is drawn in the form's parent, under the form.
QWidget* UncertainHighlight::defaultHost(QWidget* control)
{
    QWidget* parent = control->parentWidget();
    return parent->parentWidget() ? parent->parentWidget() : parent;
}

UncertainHighlight::UncertainHighlight(QWidget* control, QWidget* host)
    : QWidget(host ? host : defaultHost(control))
    , control_(control)
{
    Q_ASSERT(parentWidget()->isAncestorOf(control));
    setObjectName(QStringLiteral("uncertainHighlight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    control->installEventFilter(this);
    // The widgets between the control and the host move without the
    // control moving in its own parent.
    for (QWidget* between = control->parentWidget(); between && between != parentWidget();
         between = between->parentWidget())
        between->installEventFilter(this);
    // Hidden explicitly, since Qt would otherwise show the mark along with its host.
    hide();
}

QString UncertainHighlight::hint()
{
    return tr("Check this value: it was read automatically and may be wrong.");
}

void UncertainHighlight::setOn(bool on)
{
    // Turning on twice must not save the hint itself as the previous description.
    if (on == on_ || !control_)
        return;
    on_ = on;
    if (on) {
        previousDescription_ = control_->accessibleDescription();
        control_->setAccessibleDescription(hint());
        follow();
    } else {
        control_->setAccessibleDescription(previousDescription_);
    }
    // A control not on screen yet keeps the mark hidden; its Show event brings the mark up later.
    setVisible(on && control_->isVisible());
}

bool UncertainHighlight::eventFilter(QObject* watched, QEvent* event)
{
    if (control_ && watched != control_.data()) {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            follow();
    } else if (watched == control_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            follow();
            break;
        case QEvent::Show:
            follow();
            setVisible(on_);
            break;
        case QEvent::Hide:
            hide();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UncertainHighlight::follow()
{
    if (!control_)
        return;
    // In host coordinates: a control at (100, 40) sized 200 by 24 gives a mark at (92, 35) sized
    // 216 by 34.
    const QRect area(control_->mapTo(parentWidget(), QPoint(0, 0)), control_->size());
    setGeometry(area.adjusted(-horizontalOutset, -verticalOutset, horizontalOutset, verticalOutset));
    stackUnder(hostChild());
}

QWidget* UncertainHighlight::hostChild() const
{
    QWidget* child = control_;
    // stackUnder() needs a sibling, so this climbs to the host's direct child. It relies on the
    // host staying an ancestor of the control, which the constructor asserts.
    while (child->parentWidget() != parentWidget())
        child = child->parentWidget();
    return child;
}

void UncertainHighlight::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor orange(255, 149, 0);
    orange.setAlphaF(0.16);
    QPainterPath area;
    // The outsets are already part of the widget's size, so filling its whole rectangle is enough.
    area.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(area, orange);
}

} // namespace qb::ui
