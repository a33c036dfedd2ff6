#pragma once

#include "Platform/ObjectStore/ModelContainer.h"

#include <QDialog>
#include <QList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace qb::core {
class ReceiptCategory;
} // namespace qb::core

namespace qb::ui {

class LibraryModel;

// The sheet that deletes one category or several. While receipts outside
// Recently Deleted use them, a picker offers where those receipts go:
// "Leave them without a category" (the default) or another category that is
// neither archived nor being deleted. "Delete Category" runs the opener's
// `willDelete` once, then deletes each category in order into the chosen
// one (books, merchants, document types and reading rules follow it, and
// moved receipts take their business flag from its tax line) and saves the
// container's main context at once. "Cancel" changes nothing. No button
// answers Return. Window-modal; open it with open(). The caller owns the
// dialog; it keeps the container alive while it lives. GUI thread only.
class DeleteCategoryDialog : public QDialog {
    Q_OBJECT

public:
    DeleteCategoryDialog(std::shared_ptr<objectstore::ModelContainer> container,
                         const QList<QUuid>& categoryIDs, std::function<void()> willDelete,
                         QWidget* parent = nullptr);

    // The sidebar's dialog for one category: before the deletion the
    // window leaves the category's list when it shows it.
    static DeleteCategoryDialog* forSidebar(LibraryModel& model, const QUuid& categoryID, QWidget* parent);

    // The categories being deleted, in the opener's order (those still there).
    const QList<std::shared_ptr<core::ReceiptCategory>>& deleting() const { return deleting_; }
    // Receipts of those categories outside Recently Deleted.
    qsizetype receiptCount() const { return receiptCount_; }
    // The categories offered as destinations, in order.
    const QList<std::shared_ptr<core::ReceiptCategory>>& destinations() const { return destinations_; }
    // The chosen category's id; none stands for "Leave them without a category".
    std::optional<QUuid> destinationID() const;
    void setDestinationID(const std::optional<QUuid>& id);

    QComboBox* picker() const { return picker_; }
    QLabel* noteLabel() const { return note_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* cancelButton() const { return cancel_; }

    // The destructive button.
    void deleteCategories();

private:
    void updateNote();

    std::shared_ptr<objectstore::ModelContainer> container_;
    std::function<void()> willDelete_;
    QList<std::shared_ptr<core::ReceiptCategory>> deleting_;
    QList<std::shared_ptr<core::ReceiptCategory>> destinations_;
    qsizetype receiptCount_ = 0;
    QComboBox* picker_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* cancel_;
    QPushButton* delete_;
};

} // namespace qb::ui
