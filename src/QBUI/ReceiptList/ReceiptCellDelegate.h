#pragma once

#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace qb::ui {

class ReadingMark;

// Draws the receipt table's cells: the merchant cell of a receipt being
// read shows the turning mark in place of its still picture, and each
// cell's one line of text is laid out and shortened to its width once and
// drawn from then on as it was laid out, until the text, the width, the
// font or how it is shortened changes. Rows that are drawn again because
// another row changed, or because the mark turned, lay out nothing.
// GUI thread only.
class ReceiptCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    ReceiptCellDelegate(ReadingMark& mark, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // How many texts were laid out since the delegate was made.
    int layoutsMade() const { return layoutsMade_; }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    const QStaticText& laidOut(const QStyleOptionViewItem& option, int width) const;

    ReadingMark& mark_;
    mutable QHash<QString, QStaticText> texts_;
    mutable int layoutsMade_ = 0;
};

} // namespace qb::ui
