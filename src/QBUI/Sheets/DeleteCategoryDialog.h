#pragma once

#include <QDialog>
#include <QList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qb::core {
class ReceiptCategory;
} // namespace qb::core

namespace qb::ui {

class ReceiptActions;

// The sheet that deletes one category or several. While receipts outside
// Recently Deleted use them, a picker offers where those receipts go:
// "Leave them without a category" (the default) or another category that is
// neither archived nor being deleted; the count is the store's, no receipt
// is loaded for it. "Delete Category" runs the opener's `willDelete` once
// and closes, and the window's actions delete each category in order into
// the chosen one (ReceiptActions::deleteCategories: books, merchants,
// document types and reading rules follow it, moved receipts take their
// business flag from its tax line; the receipts change in saved batches).
// "Cancel" changes nothing. No button answers Return. Window-modal; open it
// with open(). The caller owns the dialog; the actions must outlive it. GUI
// thread only.
class DeleteCategoryDialog : public QDialog {
    Q_OBJECT

public:
    DeleteCategoryDialog(ReceiptActions& actions, const QList<QUuid>& categoryIDs,
                         std::function<void()> willDelete, QWidget* parent = nullptr);

    // The sidebar's dialog for one category: before the deletion the
    // window leaves the category's list when it shows it.
    static DeleteCategoryDialog* forSidebar(ReceiptActions& actions, const QUuid& categoryID,
                                            QWidget* parent);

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
    // The constructor's steps. The categories deleted, their receipts'
    // count and the categories the receipts can move to.
    void readCategories(const QList<QUuid>& categoryIDs);
    // Assumes: the categories have receipts. Where they move, and a note.
    void addMovePicker(QVBoxLayout& column, bool several);
    void updateNote();

    ReceiptActions& actions_;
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
