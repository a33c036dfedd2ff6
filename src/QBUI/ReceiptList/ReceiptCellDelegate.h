#pragma once

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QRect>
#include <QSize>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace qb::ui {

class ReadingMark;

// Draws the receipt table's cells: the merchant cell of a receipt being
// read shows the turning mark in place of its still picture, and each
// cell's one line of text is laid out and shortened to its width once and
// drawn from then on as it was laid out, until the text, the width, the
// font or how it is shortened changes. Rows that are drawn again because
// another row changed, or because the mark turned, lay out nothing. The
// turning mark is drawn once a frame, whatever the number of cells that
// show it. GUI thread only.
class ReceiptCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    ReceiptCellDelegate(ReadingMark& mark, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // How many texts were laid out since the delegate was made.
    int layoutsMade() const { return layoutsMade_; }
    // How many pictures of the turning mark were drawn since then.
    int marksDrawn() const { return marksDrawn_; }
    // How many times the style was asked where a cell's text goes.
    int textAreasAsked() const { return textAreasAsked_; }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    const QStaticText& laidOut(const QStyleOptionViewItem& option, int width) const;
    const QString& fontKey(const QFont& font) const;
    // Where the style puts the text of a cell whose symbol is shown
    // selected; `frame`'s text is one letter.
    QRect textArea(const QStyle& style, const QStyleOptionViewItem& frame) const;
    const QIcon& turningMark(const QStyleOptionViewItem& option) const;

    // The mark's picture of the frame it was last drawn for.
    struct Turning {
        QSize size;
        qreal ratio = 0;
        QRgb color = 0;
        int frame = -1;
        QIcon icon;
    };

    // What the style's text area depends on, for a cell at the origin.
    struct CellShape {
        const QStyle* style = nullptr;
        const QWidget* widget = nullptr;
        QSize size;
        QSize decorationSize;
        int decorationPosition = 0;
        int decorationAlignment = 0;
        int displayAlignment = 0;
        int features = 0;
        int direction = 0;
        QString font;
        bool operator==(const CellShape&) const = default;
    };
    friend size_t qHash(const CellShape& shape, size_t seed);

    ReadingMark& mark_;
    mutable QHash<QString, QStaticText> texts_;
    mutable QFont keyedFont_;
    mutable QString fontKey_;
    mutable QHash<CellShape, QRect> textAreas_;
    mutable int textAreasAsked_ = 0;
    mutable int layoutsMade_ = 0;
    mutable Turning turning_;
    mutable int marksDrawn_ = 0;
};

} // namespace qb::ui
