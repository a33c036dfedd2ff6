#pragma once

#include "Tips.h"

#include <QFrame>
#include <QPointer>

namespace qb::ui {

// A tip as a panel: its symbol, title and message, and a button that closes
// it for good. As a pop-over it floats in its window under the widget it
// points at, following it as the window changes size.
class TipView : public QFrame {
    Q_OBJECT

public:
    TipView(Tip tip, QWidget* parent = nullptr);
    // A pop-over under `anchor`, in `anchor`'s window.
    static TipView* popover(Tip tip, QWidget& anchor);

    Tip tip() const { return tip_; }
    QWidget* anchor() const { return anchor_; }
    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Layouts that ignore a wrapping text's height for a width (the
    // sidebar's column) still give the tip the height its texts need.
    void resizeEvent(QResizeEvent* event) override;

private:
    Tip tip_;
    QPointer<QWidget> anchor_;
};

} // namespace qb::ui
