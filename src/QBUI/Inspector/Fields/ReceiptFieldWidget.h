#pragma once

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

class LibraryModel;

// The common ground of the inspector's field rows: one receipt shown at a
// time (none shows nothing), re-read by refresh() whenever the receipt
// changed under the row (a save, an undo, another row's edit). A row writes
// the person's changes straight into the receipt, in the library's main
// context, asks the model for its debounced save and then emits edited(),
// so the editor can bring the other rows up to date. Showing another
// receipt drops what was typed and not yet committed, and the focus.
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

    // The text an optional text property stores for what was typed: none
    // when it is blank after trimming white space and line breaks, else the
    // text exactly as typed.
    static std::optional<QString> optionalText(const QString& typed);

Q_SIGNALS:
    void edited();

protected:
    LibraryModel& model() const { return model_; }
    // Where the row's controls go; hidden while there is no receipt.
    QVBoxLayout* rows() const { return rows_; }
    // Shows the receipt (never null) in the controls.
    virtual void show(const core::Receipt& receipt) = 0;
    // After a write: the debounced save, the row shown again, edited().
    void committed();

    // A fixed sub-label in the label style of "inspectorFieldNames".
    QLabel* subLabel(const QString& name);
    // A row of a sub-label and its control at the trailing edge.
    QWidget* labelledRow(const QString& name, QWidget* control);
    // A short warning in the caption font, orange; hidden at first.
    QLabel* warningLabel(const QString& text);

private:
    void dropTyping();

    LibraryModel& model_;
    std::shared_ptr<core::Receipt> receipt_;
    QWidget* content_;
    QVBoxLayout* rows_;
};

} // namespace qb::ui
