#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QListWidget;
class QMessageBox;
class QToolButton;

namespace qb::core {
class DocumentType;
} // namespace qb::core

namespace qb::ui {

class DetailArea;
class LibraryModel;
class TypeFieldsForm;

// The Fields pane: "Default" (receipts without a type) above the library's
// document types, in their order; "+" makes "New Type" from the Default
// layout, "-" and the Delete key delete the selected types (asking first
// when any has receipts), a drag reorders them. The right side shows the
// layout form of the row chosen. Every change is saved at once. GUI thread
// only; `library` must outlive the pane.
class FieldsSettings : public QWidget {
    Q_OBJECT

public:
    explicit FieldsSettings(LibraryModel& library, QWidget* parent = nullptr);
    ~FieldsSettings() override;

    const QList<std::shared_ptr<core::DocumentType>>& types() const { return types_; }
    // The selected rows: type ids, and the Default row as a null id.
    const QSet<QUuid>& selection() const { return selection_; }
    void setSelection(const QSet<QUuid>& selection);
    QList<std::shared_ptr<core::DocumentType>> selectedTypes() const;
    // The type whose form shows: none while Default is selected.
    std::shared_ptr<core::DocumentType> singleSelectedType() const;

    QListWidget* list() const { return list_; }
    QToolButton* newButton() const { return new_; }
    QToolButton* deleteButton() const { return delete_; }
    DetailArea* detail() const { return detail_; }
    TypeFieldsForm* form() const;
    QMessageBox* deleteConfirmation() const { return deleteBox_; }

    void newType();
    void deleteOrConfirm();
    void deleteTypes(const QList<std::shared_ptr<core::DocumentType>>& types);
    // Puts the types in the order of `ids` and renumbers those that moved.
    void moveTypes(const QList<QUuid>& ids);
    void reload();

private:
    void fillList();
    void showDetail();
    void readListSelection();
    // Reloads after a change of the store, unless a drag or the delete
    // question holds the rows (then once it ends).
    void followStore();

    LibraryModel& library_;
    QList<std::shared_ptr<core::DocumentType>> types_;
    QSet<QUuid> selection_{QUuid()};
    QListWidget* list_;
    QToolButton* new_;
    QToolButton* delete_;
    DetailArea* detail_;
    QString shown_;
    bool filling_ = false;
    bool reloadWaits_ = false;
    QPointer<QMessageBox> deleteBox_;
};

} // namespace qb::ui
