#pragma once

#include "QBUI/ReceiptEditing/ReceiptEdits.h"

#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QCompleter;
class QLineEdit;
class QStringListModel;
class QVBoxLayout;

namespace qb::core {
class Receipt;
class ReceiptTag;
} // namespace qb::core

namespace qb::ui {

class LibraryModel;

// The inspector's tags: one row per tag of the receipt (by name in the
// person's order) with a button that removes it, and a field that adds a
// tag by name on Return or when focus leaves it, finding the library's tag
// of that name or creating it (ReceiptEdits::addTag). Suggests up to 8 of the
// library's tags the receipt does not carry. Every change is saved by the
// tags' rule (the debounced save).
// Borrows the model. GUI thread only.
class TagsField : public QWidget {
    Q_OBJECT

public:
    // Tags offered at most by the add field.
    static constexpr int suggestionLimit = 8;

    TagsField(LibraryModel& model, QWidget* parent = nullptr);

    // Shows `receipt`'s tags and empties the add field (nothing for nullptr).
    void setReceipt(std::shared_ptr<core::Receipt> receipt);
    // Shows the receipt's tags again.
    void refresh();

    QLineEdit* addField() const { return addField_; }
    // Adds the typed tag (Return, or focus leaving after typing for this receipt).
    void addTag();
    void removeTag(const std::shared_ptr<core::ReceiptTag>& tag);
    // The names the add field suggests for its current text.
    QStringList tagSuggestions() const;
    // The names shown in the tag rows, in their order.
    QStringList shownTags() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildRows();
    void updateSuggestions();

    LibraryModel& model_;
    ReceiptEdits edits_;
    std::shared_ptr<core::Receipt> receipt_;
    QVBoxLayout* rows_ = nullptr;
    QLineEdit* addField_ = nullptr;
    QCompleter* completer_ = nullptr;
    QStringListModel* suggestions_ = nullptr;
    // The add field has the keyboard focus (a suggestion list opening keeps it).
    bool tagFieldFocused_ = false;
    // The receipt the add field's text was last typed for.
    std::optional<QUuid> tagTypedFor_;
};

} // namespace qb::ui
