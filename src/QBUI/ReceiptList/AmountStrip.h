#pragma once

#include "QBCore/Reader/ReceiptTotals.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace qb::ui {

class AmountText;

// Sums, one per currency in the totals' own order, in one row that gives
// way in a narrow pane without cutting a figure: as many sums as fit show
// whole, then "+N more" with the sums left out in its tooltip. Its width
// hint shows every sum; at its least it shows "+N more" alone. Takes the
// font and colour of the row it stands in. GUI thread only.
class AmountStrip : public QWidget {
    Q_OBJECT

public:
    // Points between two sums, and between the last sum and "+N more".
    static constexpr int spacing = 12;

    explicit AmountStrip(QWidget* parent = nullptr);

    void setTotals(const core::ReceiptTotals& totals);
    // Every sum's text, shown whole or left out.
    QStringList texts() const;
    // How many sums show whole at the present width.
    int shownCount() const;
    // "+N more" while sums are left out; none otherwise.
    QLabel* moreLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Shows the sums that fit and places them from the leading edge.
    void arrange();
    QString moreText(qsizetype leftOut) const;
    int rowHeight() const;

    QList<AmountText*> amounts_;
    QLabel* more_ = nullptr;
};

} // namespace qb::ui
