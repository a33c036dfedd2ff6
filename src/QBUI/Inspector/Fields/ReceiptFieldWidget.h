#pragma once

#include "QBUI/ReceiptEditing/ReceiptEdits.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace qb::core {
class Receipt;
}

namespace qb::ui {

class DayPicker;
class LibraryModel;

// The common ground of the inspector's field rows: one receipt shown at a
// time (none shows nothing), re-read by refresh() whenever the receipt
// changed under the row (a save, an undo, another row's edit). A row hands
// the person's changes to ReceiptEdits, which stores them in the receipt by
// each field's rule (and saves as the rule says), then emits edited(), so
// the editor can bring the other rows up to date. Showing another receipt
// drops what was typed and not yet committed, and the focus.
//
// Borrows the model, which must outlive it. GUI thread only.
class ReceiptFieldWidget : public QWidget {
    Q_OBJECT

public:
    ReceiptFieldWidget(LibraryModel& model, QWidget* parent);

    void setReceipt(std::shared_ptr<core::Receipt> receipt);
    const std::shared_ptr<core::Receipt>& receipt() const { return receipt_; }
    // Shows the receipt's values again; does nothing without a receipt.
    void refresh();

Q_SIGNALS:
    void edited();

protected:
    LibraryModel& model() const { return model_; }
    ReceiptEdits& edits() { return edits_; }
    // Where the row's controls go; hidden while there is no receipt.
    QVBoxLayout* rows() const { return rows_; }
    // Shows the receipt (never null) in the controls.
    virtual void show(const core::Receipt& receipt) = 0;
    // After an edit that changed the receipt: the row shown again, edited().
    void committed();
    // After a typed edit: committed() when it changed the receipt, else the
    // row shown again (a refused text goes).
    void finished(ReceiptEdits::Outcome outcome);

    // Every day entered into `picker` is stored in `field` by its rule.
    void storesDays(DayPicker* picker, EditedField field);

    // A fixed sub-label in the label style of "inspectorFieldNames".
    QLabel* subLabel(const QString& name);
    // A row of a sub-label and its control at the trailing edge.
    QWidget* labelledRow(const QString& name, QWidget* control);
    // A short warning in the caption font, orange; hidden at first.
    QLabel* warningLabel(const QString& text);

private:
    void dropTyping();

    LibraryModel& model_;
    ReceiptEdits edits_;
    std::shared_ptr<core::Receipt> receipt_;
    QWidget* content_;
    QVBoxLayout* rows_;
};

} // namespace qb::ui
