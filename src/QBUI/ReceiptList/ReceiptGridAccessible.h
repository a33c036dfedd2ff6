#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QUuid>

namespace qb::ui {

class ReceiptGrid;

// The grid to assistive technology: a list with one element per loaded
// card. Each card is a button that reads its merchant, total, date and
// mark ("Reading the receipt", "Needs review"), is selected with its
// receipt, selects it alone as its default action and offers "Open
// Attachment". Made for every ReceiptGrid by install(). GUI thread only.
class ReceiptGridAccessible : public QAccessibleWidget {
public:
    // Registers the factory once; later calls do nothing.
    static void install();

    explicit ReceiptGridAccessible(ReceiptGrid* grid);
    ~ReceiptGridAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    ReceiptGrid* grid() const;

private:
    // The cards' elements by receipt, made on demand and kept with the grid's.
    mutable QHash<QUuid, QAccessible::Id> cards_;
};

} // namespace qb::ui
