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

    LibraryModel& m_model;
    QList<std::shared_ptr<core::DocumentType>> m_types;
    QSet<QUuid> m_folderIDs;
    bool m_showsReturns = false;

    QGroupBox* m_firstSection = nullptr;
    QFormLayout* m_firstForm = nullptr;
    QComboBox* m_returnPicker = nullptr;
    QComboBox* m_typePicker = nullptr;
    QGroupBox* m_fieldsSection = nullptr;
    QVBoxLayout* m_fieldRows = nullptr;
    QList<BulkCustomFieldRow*> m_rows;
    QList<QUuid> m_rowFields;
    QGroupBox* m_foldersSection = nullptr;
    QVBoxLayout* m_folderRows = nullptr;
    QPushButton* m_addToFolder = nullptr;
    QPushButton* m_removeFromFolder = nullptr;
};

} // namespace qb::ui
