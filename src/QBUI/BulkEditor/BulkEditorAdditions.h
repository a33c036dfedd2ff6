#pragma once

#include <QList>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <memory>

class QComboBox;
class QFormLayout;
class QGroupBox;
class QPushButton;
class QVBoxLayout;

namespace qb::core {
class CustomField;
class DocumentType;
class Folder;
} // namespace qb::core

namespace qb::ui {

class BulkCustomFieldRow;
class LibraryModel;

// The bulk editor's sections for the return state and document type, the
// custom fields and the folders. Like the rest of the editor every control
// starts at Keep and writes the model's pending change; the lists come from
// the library each time it is refreshed. GUI thread only.
class BulkEditorAdditions : public QWidget {
    Q_OBJECT

public:
    // `types`: the document type of each chosen receipt (nullptr for none);
    // `folderIDs`: every folder holding at least one chosen receipt.
    BulkEditorAdditions(LibraryModel& model, QList<std::shared_ptr<core::DocumentType>> types,
                        QSet<QUuid> folderIDs, bool showsReturns, QWidget* parent = nullptr);

    void setShowsReturns(bool shows);
    // The chosen receipts' types and folders as they are now (an apply or
    // an edit elsewhere may have changed them); shown at the next refresh().
    void setSelection(QList<std::shared_ptr<core::DocumentType>> types, QSet<QUuid> folderIDs);
    void refresh();

    // The lists as drawn: plain folders only, those holding chosen
    // receipts, and the custom fields offered for the chosen receipts.
    QList<std::shared_ptr<core::Folder>> plainFolders() const;
    QList<std::shared_ptr<core::Folder>> selectionFolders() const;
    QList<std::shared_ptr<core::CustomField>> applicableFields() const;

    void addToFolder(const QUuid& folderID);
    void removeFromFolder(const QUuid& folderID);

private:
    void build();
    void refreshFirstSection();
    void refreshCustomFields();
    void refreshFolders();

    LibraryModel& model_;
    QList<std::shared_ptr<core::DocumentType>> types_;
    QSet<QUuid> folderIDs_;
    bool showsReturns_ = false;

    QGroupBox* firstSection_ = nullptr;
    QFormLayout* firstForm_ = nullptr;
    QComboBox* returnPicker_ = nullptr;
    QComboBox* typePicker_ = nullptr;
    QGroupBox* fieldsSection_ = nullptr;
    QVBoxLayout* fieldRows_ = nullptr;
    QList<BulkCustomFieldRow*> rows_;
    QList<QUuid> rowFields_;
    QGroupBox* foldersSection_ = nullptr;
    QVBoxLayout* folderRows_ = nullptr;
    QPushButton* addToFolder_ = nullptr;
    QPushButton* removeFromFolder_ = nullptr;
};

} // namespace qb::ui
