#pragma once

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <memory>

class QToolButton;

namespace qb::core {
class PaymentCard;
} // namespace qb::core

namespace qb::ui {

class CardForm;
class DetailArea;
class LibraryModel;
class ManagerList;

// The Cards pane: the library's payment cards in their order, each with its
// name and the last-four numbers receipts carry; "+" makes "New Card", "-"
// and the Delete key delete (one card at once, several after asking), and a
// drag reorders. Receipts keep their digits whatever happens to a card.
// Every change is saved at once. GUI thread only; `library` must outlive the
// pane.
class CardManager : public QWidget {
    Q_OBJECT

public:
    explicit CardManager(LibraryModel& library, QWidget* parent = nullptr);
    ~CardManager() override;

    const QList<std::shared_ptr<core::PaymentCard>>& cards() const { return cards_; }
    QList<std::shared_ptr<core::PaymentCard>> selectedCards() const;
    void setSelection(const QSet<QUuid>& ids);

    ManagerList* list() const { return list_; }
    QToolButton* newButton() const { return new_; }
    QToolButton* deleteButton() const { return delete_; }
    DetailArea* detail() const { return detail_; }
    CardForm* form() const;
    QMessageBox* deleteConfirmation() const { return deleteBox_; }

    void newCard();
    void deleteOrConfirm();
    void deleteCards(const QList<std::shared_ptr<core::PaymentCard>>& cards);
    // Moves the cards at `sources` to `destination` (a place before the
    // move) and renumbers the cards whose place changed.
    void moveCards(const QList<int>& sources, int destination);
    void reload();

private:
    void showDetail();

    LibraryModel& library_;
    QList<std::shared_ptr<core::PaymentCard>> cards_;
    ManagerList* list_;
    QToolButton* new_;
    QToolButton* delete_;
    DetailArea* detail_;
    QUuid shownID_;
    int shownCount_ = -1;
    QPointer<QMessageBox> deleteBox_;
};

} // namespace qb::ui
