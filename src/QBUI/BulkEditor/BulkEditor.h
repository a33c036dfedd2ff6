#pragma once

#include "BulkNotesMode.h"

#include "QBUI/Sheets/NewCategorySheet.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "Platform/Foundation/Locale.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace qb::core {
class DocumentType;
}

namespace qb::ui {

class BulkEditorAdditions;
class DayField;
class ReceiptActions;

// The inspector's content while several receipts are chosen: every control
// starts at Keep and stages its choice in the window model's pending bulk
// change; "Apply to N Receipts" writes the whole change at once, as one undo
// step, and empties it. Marking reviewed, deleting and restoring act at once.
//
// Applying is all or nothing: when the change cannot be applied or saved it
// is taken back whole, one alert tells so, and the staged change stays for
// another try.
//
// The editor keeps no copy of the pending change: it reads the model's
// `bulkChange` again whenever it changes, and the store lists and settings
// whenever the library changes. GUI thread only.
class BulkEditor : public QWidget {
    Q_OBJECT

public:
    // `receipts` are the chosen receipts in list order.
    // `actions` are the window's, on `model`; both must outlive the editor.
    BulkEditor(LibraryModel& model, ReceiptActions& actions, LibraryModel::Rows receipts,
               QWidget* parent = nullptr);
    ~BulkEditor() override;

    const LibraryModel::Rows& receipts() const { return receipts_; }
    // Other receipts were chosen (the model has dropped the pending change).
    void setReceipts(LibraryModel::Rows receipts);
    // Reads the pending change, the library's lists and the settings again.
    void refresh();

    // The view state of the notes controls.
    BulkNotesMode notesMode() const { return notesMode_; }
    void setNotesMode(BulkNotesMode mode);
    const QString& findText() const { return findText_; }
    const QString& replacementText() const { return replacementText_; }

    // The selection's totals per currency, ordered by currency code.
    QString totalsText() const;
    // Chosen receipts in Needs Review and not deleted.
    int needsReviewCount() const;
    // "Set Date": the latest purchase date of the receipts, else today.
    void setDate();
    // Applies the pending change to the receipts; false when it failed and
    // was taken back (the alert is shown, the change stays staged).
    bool apply();
    // The new-tag field's Return: finds or makes the tag, stores it at once
    // and stages it for adding.
    void addNewTag();
    // "New Category…": the sheet's category becomes the staged one.
    void createCategory();
    // The alert of a failed apply, while it is shown.
    QMessageBox* failureAlert() const;
    // From choosing "New Category…" until its sheet closes, created or cancelled.
    bool creatingCategory() const { return categorySheet_ && categorySheet_->isVisible(); }
    // The new-category sheet, while it is open.
    NewCategorySheet* categorySheet() const { return categorySheet_; }

private:
    void build();
    QGroupBox* addSection(const QString& title = {});
    void buildHeader();
    void buildActions();
    void buildFields();
    void buildNotes();
    void buildTags();

    void refreshHeader();
    void refreshActions();
    void refreshFields();
    void refreshNotes();
    void refreshTags();
    void rebuildAdditions();
    // The document type of each chosen receipt and the folders holding them.
    QList<std::shared_ptr<core::DocumentType>> selectionTypes() const;
    QSet<QUuid> selectionFolderIDs() const;

    void stage(const std::function<void(core::BulkChange&)>& edit);
    // The staged notes change went away.
    void resetNotesFields();
    void setFindText(const QString& text);
    void setReplacementText(const QString& text);
    void confirmDelete();
    bool isRecentlyDeleted() const;
    QSet<QUuid> receiptIDs() const;
    QStringList hiddenWithoutType() const;

    LibraryModel& model_;
    ReceiptActions& actions_;
    LibraryModel::Rows receipts_;
    foundation::Locale locale_;
    BulkNotesMode notesMode_ = BulkNotesMode::add;
    QString findText_;
    QString replacementText_;
    bool notesWereSet_ = false;
    bool refreshing_ = false;
    QPointer<NewCategorySheet> categorySheet_;

    QVBoxLayout* column_ = nullptr;
    // Header.
    QLabel* countLabel_ = nullptr;
    QLabel* totalsLabel_ = nullptr;
    // Actions.
    QPushButton* applyButton_ = nullptr;
    QPushButton* markReviewedButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* deleteForeverButton_ = nullptr;
    QPointer<QMessageBox> deleteConfirmation_;
    QPointer<QMessageBox> failureAlert_;
    // Fields.
    QFormLayout* fieldsForm_ = nullptr;
    QLineEdit* merchant_ = nullptr;
    QComboBox* category_ = nullptr;
    QComboBox* book_ = nullptr;
    QComboBox* business_ = nullptr;
    QComboBox* paidWith_ = nullptr;
    QComboBox* card_ = nullptr;
    QComboBox* reimbursement_ = nullptr;
    // Notes, date and total.
    QFormLayout* notesForm_ = nullptr;
    QPushButton* setDate_ = nullptr;
    QWidget* dateGroup_ = nullptr;
    DayField* datePicker_ = nullptr;
    QLineEdit* total_ = nullptr;
    QComboBox* notesModePicker_ = nullptr;
    QPlainTextEdit* notesField_ = nullptr;
    QLineEdit* find_ = nullptr;
    QLineEdit* changeTo_ = nullptr;
    QLabel* substituteHint_ = nullptr;
    // Additions.
    QWidget* additionsSlot_ = nullptr;
    BulkEditorAdditions* additions_ = nullptr;
    // Tags.
    QGroupBox* tagsSection_ = nullptr;
    QVBoxLayout* tagRows_ = nullptr;
    QPushButton* addTagMenu_ = nullptr;
    QPushButton* removeTagMenu_ = nullptr;
    QLineEdit* newTag_ = nullptr;
};

} // namespace qb::ui
