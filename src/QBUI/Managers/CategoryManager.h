#pragma once

#include "QBUI/Sheets/DeleteCategoryDialog.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <memory>

class QPushButton;
class QToolButton;

namespace qb::core {
class ReceiptCategory;
}

namespace qb::ui {

class DetailArea;
class LibraryModel;
class ManagerList;
class ReceiptActions;

// The Categories pane: every category of the library, archived ones
// included, in the person's order (`sortOrder`, then name), with a form for
// the one selected. "+" adds "New Category" at the end; a drag renumbers the
// whole list from 0; "Sort A to Z" puts them in name order; "-", the Delete
// key and the several-selected panel ask the delete dialog, which says where
// their receipts go. Every change is saved at once. The list follows saves
// made anywhere. The categories are deleted by the library window's
// `actions` (ReceiptActions::deleteCategories, in saved batches); the list
// reads again once a deletion ends. GUI thread only; `actions` and their
// model must outlive the pane.
class CategoryManager : public QWidget {
    Q_OBJECT

public:
    explicit CategoryManager(ReceiptActions& actions, QWidget* parent = nullptr);

    // Every category in list order, and the selected ones among them.
    const QList<std::shared_ptr<core::ReceiptCategory>>& categories() const { return categories_; }
    QList<std::shared_ptr<core::ReceiptCategory>> selectedCategories() const;
    void setSelection(const QSet<QUuid>& ids);

    ManagerList* list() const { return list_; }
    QToolButton* newButton() const { return new_; }
    QToolButton* deleteButton() const { return delete_; }
    QPushButton* sortButton() const { return sort_; }
    DetailArea* detail() const { return detail_; }
    // The delete dialog while it is open.
    DeleteCategoryDialog* deleteDialog() const { return dialog_; }

    void newCategory();
    // Rows at `sources` dragged to `destination` (positions before the move).
    void moveCategories(const QList<int>& sources, int destination);
    void sortAToZ();
    // Opens the delete dialog for the selected categories; nothing without any.
    void askToDelete();
    // Reads the categories again.
    void reload();

private:
    void showDetail();
    void updateButtons();

    ReceiptActions& actions_;
    LibraryModel& library_;
    QList<std::shared_ptr<core::ReceiptCategory>> categories_;
    ManagerList* list_;
    QToolButton* new_;
    QToolButton* delete_;
    QPushButton* sort_;
    DetailArea* detail_;
    QUuid shownID_;
    int shownCount_ = -1;
    QPointer<DeleteCategoryDialog> dialog_;
};

} // namespace qb::ui
