#pragma once

#include <QList>
#include <QWidget>

#include <memory>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace qb::core {
class PaymentCard;
} // namespace qb::core

namespace qb::objectstore {
class ModelContext;
} // namespace qb::objectstore

namespace qb::ui {

// The Cards pane's editor of one card: its name, saved as typed at every
// change, and the last-four numbers it is known by. A number belongs to one
// card only: adding one that another card holds moves it here. Every change
// is saved at once. GUI thread only.
class CardForm : public QWidget {
    Q_OBJECT

public:
    CardForm(std::shared_ptr<core::PaymentCard> card, QList<std::shared_ptr<core::PaymentCard>> cards,
             objectstore::ModelContext& context, QWidget* parent = nullptr);

    const std::shared_ptr<core::PaymentCard>& card() const { return card_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* numberField() const { return number_; }
    QPushButton* addButton() const { return add_; }
    // The rows of the card's numbers, in stored order.
    QList<QWidget*> numberRows() const { return numberRows_; }

    void addNumber();
    void removeNumber(const QString& number);

Q_SIGNALS:
    // The card's numbers changed (this card's or another's).
    void numbersChanged();

private:
    void showNumbers();

    std::shared_ptr<core::PaymentCard> card_;
    QList<std::shared_ptr<core::PaymentCard>> cards_;
    objectstore::ModelContext& context_;
    QLineEdit* name_;
    QVBoxLayout* numbers_;
    QList<QWidget*> numberRows_;
    QLineEdit* number_;
    QPushButton* add_;
};

} // namespace qb::ui
