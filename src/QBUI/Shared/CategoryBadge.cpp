/*
 * Paints a category's symbol as a tinted icon, centred in a widget of fixed size. The setters only
 * store their text and schedule a repaint. The symbol and colour are resolved afresh by
 * drawnSymbol() and color() at each paint, so text that maps to nothing falls back there while the
 * stored text stays as it was given.
 */
#include "CategoryBadge.h"

#include "AccessibilityHidden.h"
#include "ColorFromHex.h"
#include "ScreenStyle.h"
#include "Symbols.h"

#include "QBCore/Model/ReceiptCategory.h"

#include <QPainter>
#include <QPixmap>

namespace qb::ui {

namespace {

constexpr int badgeWidth = 18;
// The theme draws its small action icons at 16 pixels; they stay sharp there.
constexpr int symbolExtent = 16;
const QString fallbackSymbol = QStringLiteral("tag");
const QString fallbackColor = QStringLiteral("#8E8E93");

} // namespace

CategoryBadge::CategoryBadge(const QString& symbolName, const QString& colorHex, QWidget* parent)
    : QWidget(parent)
    , symbolName_(symbolName)
    , colorHex_(colorHex)
{
    setFixedSize(badgeWidth, badgeWidth);
    hideFromAccessibility(this);
}

CategoryBadge::CategoryBadge(const core::ReceiptCategory* category, QWidget* parent)
    : CategoryBadge(category ? category->symbolName() : fallbackSymbol,
                    category ? category->colorHex() : fallbackColor, parent)
{}

void CategoryBadge::setSymbolName(const QString& symbolName)
{
    if (symbolName == symbolName_)
        return;
    symbolName_ = symbolName;
    update();
}

void CategoryBadge::setColorHex(const QString& colorHex)
{
    if (colorHex == colorHex_)
        return;
    colorHex_ = colorHex;
    update();
}

QString CategoryBadge::drawnSymbol() const
{
    return Symbols::themeName(symbolName_).isEmpty() ? fallbackSymbol : symbolName_;
}

QColor CategoryBadge::color() const
{
    if (const auto color = colorFromHex(colorHex_))
        return *color;
    return ScreenStyle::secondaryColor(this);
}

QSize CategoryBadge::sizeHint() const
{
    return QSize(badgeWidth, badgeWidth);
}

void CategoryBadge::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    // The pixmap is asked for at the widget's own device ratio. A null one cannot be painted on,
    // so nothing is drawn then.
    QPixmap symbol = Symbols::icon(drawnSymbol()).pixmap(QSize(symbolExtent, symbolExtent), ratio);
    if (symbol.isNull())
        return;
    {
        // Recolours the theme's single-colour icon; its shape stays the theme's.
        QPainter tint(&symbol);
        // SourceIn keeps the icon's alpha and replaces its colour, so filling the whole rectangle
        // colours only the shape. The block ends this painter before the pixmap is drawn below.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(symbol.rect(), color());
    }
    QPainter painter(this);
    // size() counts device pixels: a pixmap of 32 at ratio 2 is 16 wide here, which puts the
    // origin at (18 - 16) / 2 = 1.
    const QSizeF size = QSizeF(symbol.size()) / symbol.devicePixelRatio();
    const QPointF origin((badgeWidth - size.width()) / 2, (height() - size.height()) / 2);
    painter.drawPixmap(origin, symbol);
}

} // namespace qb::ui
