#include "ProgressRing.h"

#include "AccessibilityHidden.h"
#include "ScreenStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace qb::ui {

namespace {

constexpr int extent = 14;
constexpr qreal lineWidth = 2.5;
// The faintest of the four foreground levels.
constexpr qreal quaternaryOpacity = 0.18;

} // namespace

ProgressRing::ProgressRing(double fraction, QWidget* parent)
    : QWidget(parent)
    , fraction_(fraction)
    , shown_(fraction)
    , reduceMotion_(!QApplication::isEffectEnabled(Qt::UI_General))
    , animation_(new QVariantAnimation(this))
{
    setFixedSize(extent, extent);
    hideFromAccessibility(this);
    animation_->setDuration(350);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shown_ = value.toDouble();
        update();
    });
}

void ProgressRing::setFraction(double fraction)
{
    // NaN never equals itself; two NaNs are no change.
    if (fraction == fraction_ || (std::isnan(fraction) && std::isnan(fraction_)))
        return;
    fraction_ = fraction;
    animation_->stop();
    // NaN has no way to go; nor has anything from it.
    if (reduceMotion_ || !std::isfinite(fraction) || !std::isfinite(shown_)) {
        shown_ = fraction;
        update();
        return;
    }
    animation_->setStartValue(shown_);
    animation_->setEndValue(fraction);
    animation_->start();
}

void ProgressRing::setReduceMotion(bool on)
{
    reduceMotion_ = on;
    if (on && animation_->state() == QAbstractAnimation::Running) {
        animation_->stop();
        shown_ = fraction_;
        update();
    }
}

QColor ProgressRing::arcColor(double fraction) const
{
    return fraction >= 1 ? ScreenStyle::green() : ScreenStyle::accentColor(this);
}

QSize ProgressRing::sizeHint() const
{
    return QSize(extent, extent);
}

void ProgressRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = lineWidth / 2;
    const QRectF circle = QRectF(rect()).adjusted(inset, inset, -inset, -inset);

    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(quaternaryOpacity);
    painter.setPen(QPen(track, lineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);

    // The trim keeps to the circle: nothing below 0 or for NaN, all of it
    // above 1. The colour is that of the fraction being reached, so a ring
    // on its way to complete turns green at once.
    const double trim = std::isnan(shown_) ? 0.0 : std::clamp(shown_, 0.0, 1.0);
    if (trim <= 0)
        return;
    painter.setPen(QPen(arcColor(fraction_), lineWidth, Qt::SolidLine, Qt::RoundCap));
    if (trim >= 1) {
        painter.drawEllipse(circle);
        return;
    }
    // Qt counts angles anticlockwise from three o'clock in 16ths of a
    // degree: start at the top and go clockwise.
    painter.drawArc(circle, 90 * 16, -int(std::lround(trim * 360 * 16)));
}

} // namespace qb::ui
