#pragma once

#include "QBUI/ReceiptEditing/MerchantDefaultOffer.h"
#include "QBUI/ReceiptEditing/ReceiptEdits.h"
#include "QBUI/ReceiptEditing/TypingUndo.h"

#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QCompleter;
class QLineEdit;
class QStringListModel;

namespace qb::objectstore {
class ModelContext;
} // namespace qb::objectstore

namespace qb::core {
class Receipt;
} // namespace qb::core

namespace qb::ui {

class LibraryModel;

// The inspector's merchant: every edit is stored by the merchant's rule
// (FieldRule: as typed, blank text as no name, the debounced save); typing
// on completes the name of a remembered merchant inline, the added part
// selected, and suggests up to 8 of them. Return, or leaving the field after a change, fills the receipt
// from the matching merchant's defaults (once per name, while the setting
// "merchantAutofill" is on); leaving the field also links a confirmed
// receipt to the merchant of its new name. It presents the offer to keep a
// chosen category as the merchant's default (offerDefault()).
//
// State typed or focused for one receipt never acts on another. Borrows the
// model. GUI thread only.
class MerchantField : public QWidget {
    Q_OBJECT

public:
    static constexpr int suggestionLimit = 8;

    MerchantField(LibraryModel& model, QWidget* parent = nullptr);

    // Shows `receipt`'s merchant name and forgets the previous receipt's
    // focus, completion and autofill state (nothing for nullptr).
    void setReceipt(std::shared_ptr<core::Receipt> receipt);
    // Shows the receipt's merchant name again unless the field is being edited.
    void refresh();

    QLineEdit* lineEdit() const { return line_; }

    // Remembered merchants' names for a typed text: those containing it
    // (ignoring case and diacritics) by name in the person's order, without
    // the name typed itself, names beginning with it first; at most 8.
    static QStringList merchantSuggestions(const QString& text, objectstore::ModelContext& context);

    // The offer to keep the receipt's new category for its merchant's future
    // receipts, raised by the category field; shown as an alert until closed.
    void offerDefault(const MerchantDefaultOffer& offer);
    const std::optional<MerchantDefaultOffer>& offeringMerchantDefault() const { return offering_; }
    QMessageBox* offerAlert() const { return offerAlert_; }

Q_SIGNALS:
    // The alert of the offer closed, however.
    void offerClosed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Completion {
        QString typed;
        QString completed;
    };

    void setMerchantText(const QString& text);
    void insertCompletion(const QString& typed, const QString& name, qsizetype matched);
    void focusDidChange(bool focused);
    void submit();
    void autofillMerchant();
    void relinkMerchant();
    void updateSuggestions();
    std::optional<QString> merchantName() const;

    LibraryModel& model_;
    ReceiptEdits edits_;
    // What is typed between getting and leaving the focus is one undo step.
    TypingUndo typing_;
    std::shared_ptr<core::Receipt> receipt_;
    QLineEdit* line_ = nullptr;
    QCompleter* completer_ = nullptr;
    QStringListModel* suggestions_ = nullptr;

    // The field has the keyboard focus (a suggestion list opening keeps it).
    bool merchantFocused_ = false;
    std::optional<QString> nameWhenFocused_;
    std::optional<QUuid> merchantFocusedOn_;
    std::optional<QString> autofilledName_;
    std::optional<Completion> merchantCompletion_;
    qsizetype merchantTypedLength_ = 0;
    std::optional<MerchantDefaultOffer> offering_;
    QPointer<QMessageBox> offerAlert_;
};

} // namespace qb::ui
