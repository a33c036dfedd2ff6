#include "ReceiptCellDelegate.h"

#include "ReadingMark.h"
#include "ReceiptCell.h"
#include "ReceiptTableModel.h"

#include "QBUI/Shared/ScreenStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace qb::ui {

namespace {

// Laid-out texts kept beyond this many are let go together.
constexpr qsizetype keptTextsLimit = 4000;
// The same for text areas: a few per column are enough.
constexpr qsizetype keptAreasLimit = 256;

} // namespace

size_t qHash(const ReceiptCellDelegate::CellShape& shape, size_t seed)
{
    return qHashMulti(seed, shape.style, shape.widget, shape.size.width(), shape.size.height(),
                      shape.decorationSize.width(), shape.decorationSize.height(), shape.decorationPosition,
                      shape.decorationAlignment, shape.displayAlignment, shape.features, shape.direction,
                      shape.font);
}

ReceiptCellDelegate::ReceiptCellDelegate(ReadingMark& mark, QObject* parent)
    : QStyledItemDelegate(parent)
    , mark_(mark)
{}

void ReceiptCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(ReceiptTableModel::StatusMarkRole).toInt() != int(ReceiptCell::Mark::reading))
        return;
    option->icon = turningMark(*option);
    mark_.refresh();
}

const QIcon& ReceiptCellDelegate::turningMark(const QStyleOptionViewItem& option) const
{
    const qreal ratio = option.widget ? option.widget->devicePixelRatioF() : qApp->devicePixelRatio();
    const QColor color = ScreenStyle::secondaryColor(qobject_cast<const QWidget*>(option.widget));
    // The mark moves a frame at a time: every cell painted within a frame
    // shows the arc where it stands in that frame, drawn once.
    constexpr int frames = ReadingMark::turnDuration / ReadingMark::frameInterval;
    const int frame = int(mark_.phase() * frames) % frames;
    if (turning_.frame == frame && turning_.size == option.decorationSize && turning_.ratio == ratio &&
        turning_.color == color.rgba())
        return turning_.icon;
    QPixmap turning(option.decorationSize * ratio);
    turning.setDevicePixelRatio(ratio);
    turning.fill(Qt::transparent);
    QPainter painter(&turning);
    const QRectF area(QPointF(0, 0), QSizeF(option.decorationSize));
    ReadingMark::paint(painter, area.adjusted(3, 3, -3, -3), color, qreal(frame) / frames, 1.6);
    painter.end();
    turning_ = Turning{option.decorationSize, ratio, color.rgba(), frame, QIcon(turning)};
    ++marksDrawn_;
    return turning_.icon;
}

void ReceiptCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget* widget = cell.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    if (cell.text.isEmpty() || (cell.features & QStyleOptionViewItem::WrapText) ||
        (cell.state & QStyle::State_Editing)) {
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        return;
    }
    // The style draws the background, the selection, the symbol and the
    // focus; the text is drawn here where the style would put it, in the
    // colour it would give it.
    QStyleOptionViewItem frame = cell;
    // Where the decoration is shown selected (a table's cells), the style
    // gives the text the whole room beside the symbol, whatever the text:
    // one letter stands for it, so that the style does not lay out and
    // shape the whole text only to place it.
    QRect textArea;
    if (cell.showDecorationSelected) {
        frame.text = QStringLiteral("x");
        textArea = this->textArea(*style, frame);
    } else {
        ++textAreasAsked_;
        textArea = style->subElementRect(QStyle::SE_ItemViewItemText, &frame, widget);
    }
    frame.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &frame, painter, widget);

    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = textArea.adjusted(margin, 0, -margin, 0);
    if (area.width() <= 0)
        return;
    const QStaticText& text = laidOut(cell, area.width());
    QPalette::ColorGroup group = cell.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(cell.state & QStyle::State_Active))
        group = QPalette::Inactive;
    painter->save();
    painter->setPen(cell.palette.color(group, cell.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                  : QPalette::Text));
    painter->setFont(cell.font);
    painter->setClipRect(area, Qt::IntersectClip);
    // Lines are placed in whole pixels, the text in a line at its own width.
    const qreal width = text.size().width();
    const QRect line = QStyle::alignedRect(cell.direction, cell.displayAlignment,
                                           QSize(area.width(), cell.fontMetrics.height()), area);
    const Qt::Alignment across = QStyle::visualAlignment(cell.direction, cell.displayAlignment);
    qreal x = line.left();
    if (across & Qt::AlignRight)
        x += area.width() - width;
    else if (across & Qt::AlignHCenter)
        x += (area.width() - width) / 2;
    painter->drawStaticText(QPointF(x, line.top()), text);
    painter->restore();
}

const QString& ReceiptCellDelegate::fontKey(const QFont& font) const
{
    // Every cell of a table has the same font, or one of a few: its key is
    // made once, not for every cell drawn.
    if (fontKey_.isEmpty() || !(font == keyedFont_)) {
        keyedFont_ = font;
        fontKey_ = font.key();
    }
    return fontKey_;
}

QRect ReceiptCellDelegate::textArea(const QStyle& style, const QStyleOptionViewItem& frame) const
{
    // The style places the text by the cell's size, symbol, alignment and
    // font alone (its text is one letter): cells of a column share it.
    CellShape shape{&style,
                    frame.widget,
                    frame.rect.size(),
                    frame.decorationSize,
                    int(frame.decorationPosition),
                    int(frame.decorationAlignment),
                    int(frame.displayAlignment),
                    int(frame.features),
                    int(frame.direction),
                    fontKey(frame.font)};
    if (const auto found = textAreas_.constFind(shape); found != textAreas_.cend())
        return found.value().translated(frame.rect.topLeft());
    if (textAreas_.size() >= keptAreasLimit)
        textAreas_.clear();
    ++textAreasAsked_;
    const QRect area = style.subElementRect(QStyle::SE_ItemViewItemText, &frame, frame.widget);
    textAreas_.insert(shape, area.translated(-frame.rect.topLeft()));
    return area;
}

const QStaticText& ReceiptCellDelegate::laidOut(const QStyleOptionViewItem& option, int width) const
{
    const QString key = fontKey(option.font) + u'\x1f' + QString::number(width) + u'\x1f' +
                        QString::number(int(option.textElideMode)) + u'\x1f' +
                        QString::number(int(option.direction)) + u'\x1f' + option.text;
    if (const auto found = texts_.constFind(key); found != texts_.cend())
        return found.value();
    if (texts_.size() >= keptTextsLimit)
        texts_.clear();
    ++layoutsMade_;
    const QFontMetrics metrics(option.font);
    QStaticText text(metrics.elidedText(option.text, option.textElideMode, width));
    // Texts from the library are plain text, whatever they look like.
    text.setTextFormat(Qt::PlainText);
    QTextOption layout;
    layout.setWrapMode(QTextOption::ManualWrap);
    layout.setTextDirection(option.direction);
    text.setTextOption(layout);
    text.setPerformanceHint(QStaticText::AggressiveCaching);
    text.prepare(QTransform(), option.font);
    return texts_.insert(key, text).value();
}

} // namespace qb::ui
