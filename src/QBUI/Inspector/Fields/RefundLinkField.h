#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QFormLayout;
class QVBoxLayout;

namespace qb::core {
class Receipt;
} // namespace qb::core

namespace qb::ui {

class LibraryModel;

// The refund side of a receipt's returns field, chosen by its data alone:
// a linked refund names its purchase (a link that reveals it) with "Unlink
// from Purchase"; an unlinked refund (total below 0) offers up to 8
// purchases to link it to; any other receipt shows the return controls
// handed in (setReturnControls), then one link per refund and how much of
// it was refunded. Links and unlinks ask for the debounced save. Borrows
// the model. GUI thread only.
class RefundLinkField : public QWidget {
    Q_OBJECT

public:
    // Purchases the chooser offers at most.
    static constexpr int candidateLimit = 8;

    enum class Layout { none, linkedRefund, unlinkedRefund, purchase };

    RefundLinkField(LibraryModel& model, QWidget* parent = nullptr);

    void setReceipt(std::shared_ptr<core::Receipt> receipt);
    // Builds the field again from the receipt.
    void refresh();
    // The return controls a purchase shows first; kept across receipts and
    // shown only in the purchase layout. The field takes ownership.
    void setReturnControls(QWidget* controls);

    Layout shownLayout() const { return layout_; }

    // One line about another receipt: its merchant (or "No merchant"), its
    // date in the abbreviated style and its total in its own currency.
    static QString summary(const core::Receipt& receipt);

private:
    void rebuild();
    QAbstractButton* linkButton(const QString& title);
    void addRow(const QString& label, QWidget* content);

    LibraryModel& model_;
    std::shared_ptr<core::Receipt> receipt_;
    Layout layout_ = Layout::none;
    QVBoxLayout* column_ = nullptr;
    QFormLayout* form_ = nullptr;
    QPointer<QWidget> returnControls_;
    QWidget* rows_ = nullptr;
};

} // namespace qb::ui
