#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QUuid>

#include <memory>
#include <optional>

class QButtonGroup;
class QPushButton;

namespace qb::core {
class Book;
} // namespace qb::core

namespace qb::ui {

class ReceiptActions;

// The sheet that deletes a book. While the book holds receipts outside
// Recently Deleted it says how many and offers where they go: Recently
// Deleted (the default) or one of the other books the sidebar lists (not
// archived, in the sidebar's order); the count is the store's, no receipt
// is loaded for it. "Delete Book" leaves the book's list when the window
// shows it and closes, and the window's actions delete the book
// (ReceiptActions::deleteBook: its receipts change in saved batches, then
// the book goes); "Cancel" changes nothing. No button answers Return.
// Window-modal; open it with open(). The caller owns the dialog. GUI thread
// only.
class DeleteBookDialog : public QDialog {
    Q_OBJECT

public:
    DeleteBookDialog(ReceiptActions& actions, const QUuid& bookID, QWidget* parent = nullptr);

    // The books offered, in order (the sidebar's books without this one).
    const QList<std::shared_ptr<core::Book>>& otherBooks() const { return otherBooks_; }
    // The receipts of the book outside Recently Deleted.
    qsizetype liveCount() const { return liveCount_; }
    // The chosen book's id; none stands for Recently Deleted.
    std::optional<QUuid> destinationID() const;
    void setDestinationID(const std::optional<QUuid>& id);

    QPushButton* deleteButton() const { return delete_; }
    QPushButton* cancelButton() const { return cancel_; }

    // "Delete Book".
    void deleteBook();

private:
    QPointer<ReceiptActions> actions_;
    std::shared_ptr<core::Book> book_;
    QList<std::shared_ptr<core::Book>> otherBooks_;
    qsizetype liveCount_ = 0;
    QButtonGroup* choices_;
    QPushButton* cancel_;
    QPushButton* delete_;
};

} // namespace qb::ui
