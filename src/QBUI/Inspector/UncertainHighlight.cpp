#include "UncertainHighlight.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace qb::ui {

UncertainHighlight::UncertainHighlight(QWidget* control)
    : QWidget(control->parentWidget())
    , control_(control)
{
    setObjectName(QStringLiteral("uncertainHighlight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    control->installEventFilter(this);
    hide();
}

QString UncertainHighlight::hint()
{
    return tr("Check this value: it was read automatically and may be wrong.");
}

void UncertainHighlight::setOn(bool on)
{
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
    setVisible(on && control_->isVisible());
}

bool UncertainHighlight::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == control_) {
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
    setGeometry(
        control_->geometry().adjusted(-horizontalOutset, -verticalOutset, horizontalOutset, verticalOutset));
    stackUnder(control_);
}

void UncertainHighlight::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor orange(255, 149, 0);
    orange.setAlphaF(0.16);
    QPainterPath area;
    area.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(area, orange);
}

} // namespace qb::ui
