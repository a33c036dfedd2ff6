#pragma once

#include <QPlainTextEdit>
#include <QPointer>

#include <memory>
#include <optional>

namespace qb::core {
class Receipt;
} // namespace qb::core

namespace qb::ui {

class LibraryModel;

// The inspector's notes: a plain multi-line editor whose typing is kept as
// a draft and written to the receipt once, by the notes' rule (FieldRule),
// when editing ends (focus leaves, the window closes, the application goes
// inactive, EditorCommit::post(), another receipt is shown, the editor
// goes). While a draft is pending the
// receipt's notes are not shown again, so typing is never overwritten.
//
// It takes the keyboard focus only from a click inside it, from Tab or
// Shift-Tab, or back when its window becomes active again; being shown or
// focused by code leaves the focus where it was. Tab and Shift-Tab move to
// the next and previous control. Borrows the model. GUI thread only.
class NotesEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    NotesEditor(LibraryModel& model, QWidget* parent = nullptr);
    ~NotesEditor() override;

    // Commits the pending draft to the receipt shown so far, then shows
    // `receipt`'s notes (nothing for nullptr).
    void setReceipt(std::shared_ptr<core::Receipt> receipt);
    const std::shared_ptr<core::Receipt>& receipt() const { return receipt_; }
    // Shows the receipt's notes again, unless a draft is pending.
    void refresh();
    // Writes the pending draft, if any and if it differs from the notes.
    void commit();
    const std::optional<QString>& draft() const { return draft_; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void watchWindow();
    // The notes as the receipt holds them, empty when absent.
    QString boundText() const;

    QPointer<LibraryModel> model_;
    std::shared_ptr<core::Receipt> receipt_;
    std::optional<QString> draft_;
    // Text put in by code, not typed: no draft.
    bool showing_ = false;
    // The editor had the focus when its window lost activation.
    bool focusedBeforeDeactivation_ = false;
    QPointer<QWidget> watchedWindow_;
};

} // namespace qb::ui
