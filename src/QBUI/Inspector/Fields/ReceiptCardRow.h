#pragma once

#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qb::ui {

class LibraryModel;
class WidePullDown;

// The "Card" row under the payment method: puts a name to the receipt's
// card digits by the payment card that holds their last four, and lets the
// person switch to another card, give the digits to a card (a new named one
// too) or, while the receipt has no four digits, pick a card. What it shows
// follows the digits and the library's cards, read again by refresh(); with
// no four digits and no card holding a number it has nothing to show
// (hasContent() false) and its owner hides it.
//
// Storing digits on the receipt is the owner's: `setLastFour` is called
// with them (the owner marks the receipt paid by card). Giving digits to a
// card or making one saves the library at once.
//
// Borrows the model, which must outlive it. GUI thread only.
class ReceiptCardRow : public QWidget {
    Q_OBJECT

public:
    using SetLastFour = std::function<void(const QString&)>;

    ReceiptCardRow(LibraryModel& model, SetLastFour setLastFour, QWidget* parent = nullptr);

    // The receipt's stored digits, as typed; shows the row for them.
    void setLastFour(const std::optional<QString>& lastFour);
    // Reads the cards again.
    void refresh();

    bool hasContent() const { return hasContent_; }
    QLabel* label() const { return label_; }
    // The pull-down, or the card's name as plain text; the one shown is visible.
    WidePullDown* pullDown() const { return pullDown_; }
    QLabel* cardName() const { return cardName_; }

    // Stores the card's first number on the receipt (nothing for a card
    // without numbers).
    void chooseCard(const QUuid& cardID);
    // Gives the digits to the card (off every other), saves, and stores
    // exactly the four digits on the receipt.
    void addToCard(const QUuid& cardID);
    // Opens the alert that names a new card for the digits.
    void startNaming();
    // The alert while it is open.
    QDialog* namingAlert() const;
    QLineEdit* newNameField() const;
    QPushButton* createCardButton() const;
    // Makes a card of that name holding the digits, saves, and stores the
    // digits on the receipt (also when no card could be made).
    void createCard(const QString& name);

private:
    void makeNamingAlert();

    LibraryModel& model_;
    SetLastFour setLastFour_;
    std::optional<QString> lastFour_;
    bool hasContent_ = false;
    QLabel* label_;
    WidePullDown* pullDown_;
    QLabel* cardName_;
    QPointer<QDialog> naming_;
    QPointer<QLineEdit> newName_;
    QPointer<QPushButton> createCard_;
};

} // namespace qb::ui
