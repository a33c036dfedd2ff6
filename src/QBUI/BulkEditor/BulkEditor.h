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
    BulkEditor(LibraryModel& model, LibraryModel::Rows receipts, QWidget* parent = nullptr);
    ~BulkEditor() override;

    const LibraryModel::Rows& receipts() const { return m_receipts; }
    // Other receipts were chosen (the model has dropped the pending change).
    void setReceipts(LibraryModel::Rows receipts);
    // Reads the pending change, the library's lists and the settings again.
    void refresh();

    // The view state of the notes controls.
    BulkNotesMode notesMode() const { return m_notesMode; }
    void setNotesMode(BulkNotesMode mode);
    const QString& findText() const { return m_findText; }
    const QString& replacementText() const { return m_replacementText; }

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
    bool creatingCategory() const { return m_categorySheet && m_categorySheet->isVisible(); }
    // The new-category sheet, while it is open.
    NewCategorySheet* categorySheet() const { return m_categorySheet; }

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

    LibraryModel& m_model;
    LibraryModel::Rows m_receipts;
    foundation::Locale m_locale;
    BulkNotesMode m_notesMode = BulkNotesMode::add;
    QString m_findText;
    QString m_replacementText;
    bool m_notesWereSet = false;
    bool m_refreshing = false;
    QPointer<NewCategorySheet> m_categorySheet;

    QVBoxLayout* m_column = nullptr;
    // Header.
    QLabel* m_countLabel = nullptr;
    QLabel* m_totalsLabel = nullptr;
    // Actions.
    QPushButton* m_applyButton = nullptr;
    QPushButton* m_markReviewedButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_deleteForeverButton = nullptr;
    QPointer<QMessageBox> m_deleteConfirmation;
    QPointer<QMessageBox> m_failureAlert;
    // Fields.
    QFormLayout* m_fieldsForm = nullptr;
    QLineEdit* m_merchant = nullptr;
    QComboBox* m_category = nullptr;
    QComboBox* m_book = nullptr;
    QComboBox* m_business = nullptr;
    QComboBox* m_paidWith = nullptr;
    QComboBox* m_card = nullptr;
    QComboBox* m_reimbursement = nullptr;
    // Notes, date and total.
    QFormLayout* m_notesForm = nullptr;
    QPushButton* m_setDate = nullptr;
    QWidget* m_dateGroup = nullptr;
    DayField* m_datePicker = nullptr;
    QLineEdit* m_total = nullptr;
    QComboBox* m_notesModePicker = nullptr;
    QPlainTextEdit* m_notesField = nullptr;
    QLineEdit* m_find = nullptr;
    QLineEdit* m_changeTo = nullptr;
    QLabel* m_substituteHint = nullptr;
    // Additions.
    QWidget* m_additionsSlot = nullptr;
    BulkEditorAdditions* m_additions = nullptr;
    // Tags.
    QGroupBox* m_tagsSection = nullptr;
    QVBoxLayout* m_tagRows = nullptr;
    QPushButton* m_addTagMenu = nullptr;
    QPushButton* m_removeTagMenu = nullptr;
    QLineEdit* m_newTag = nullptr;
};

} // namespace qb::ui
