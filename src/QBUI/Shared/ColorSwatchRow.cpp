/*
 * Builds a row of round colour buttons and keeps a ring on the chosen one. The constructor makes
 * the buttons once; after that each change of colour goes through setColorHex(), which stores the
 * text and has paint() redraw all the icons. A click takes the same path and then emits picked(),
 * while a call from outside changes the row silently.
 */
#include "ColorSwatchRow.h"

#include "ColorFromHex.h"
#include "ScreenStyle.h"
#include "Swatches.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace qb::ui {

namespace {

QIcon swatch(const std::optional<QColor>& fill, bool chosen, const QColor& ring, const QColor& secondary)
{
    // The pixmap has 44 by 44 device pixels but is drawn in 22 by 22 logical units, which the
    // coordinates below use.
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(22, 22) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(2, 2, 18, 18);
    if (fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*fill);
        painter.drawEllipse(circle);
    } else {
        // No colour: an outlined circle crossed by a slash.
        painter.setPen(QPen(secondary, 1));
        painter.setBrush(Qt::NoBrush);
        // Moving in by half the pen's width keeps the outline inside the 18-unit circle.
        painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.drawLine(QPointF(5, 17), QPointF(17, 5));
    }
    if (chosen) {
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        // The ring's path runs from 1 to 21 and its pen is 2 wide, so it covers 0 to 22: it just
        // fits the pixmap and touches the circle without covering it.
        painter.drawEllipse(circle.adjusted(-1, -1, 1, 1));
    }
    painter.end();
    return QIcon(pixmap);
}

} // namespace

ColorSwatchRow::ColorSwatchRow(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const auto add = [this, row](const std::optional<QString>& hex, const QString& help) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setIconSize(QSize(22, 22));
        button->setFixedSize(26, 26);
        button->setAccessibleName(help);
        button->setToolTip(ScreenStyle::plainToolTip(help));
        // The choice is stored before the signal, so a receiver that asks colorHex() already sees
        // the new one.
        connect(button, &QToolButton::clicked, this, [this, hex] {
            setColorHex(hex);
            Q_EMIT picked(hex);
        });
        row->addWidget(button);
        buttons_.append(button);
    };
    // This must be added first, since paint() takes the first button for "No Color".
    add(std::nullopt, tr("No Color"));
    for (const QString& hex : swatchColors())
        add(hex, hex);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    paint();
}

void ColorSwatchRow::setColorHex(const std::optional<QString>& hex)
{
    colorHex_ = hex;
    paint();
}

void ColorSwatchRow::paint()
{
    const QColor ring = palette().color(QPalette::WindowText);
    const QColor secondary = ScreenStyle::secondaryColor(this);
    buttons_.first()->setIcon(swatch(std::nullopt, !colorHex_, ring, secondary));
    const QStringList& colors = swatchColors();
    // Button i + 1 belongs to colour i, as "No Color" holds index 0. The chosen text is compared
    // letter by letter, so another case of the same hexadecimal digits gets no ring.
    for (qsizetype i = 0; i < colors.size(); ++i)
        buttons_.at(i + 1)->setIcon(swatch(colorFromHex(colors.at(i)).value_or(Qt::gray),
                                           colorHex_ == colors.at(i), ring, secondary));
}

} // namespace qb::ui
