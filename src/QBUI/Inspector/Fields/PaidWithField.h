#pragma once

#include "ReceiptFieldWidget.h"

#include "QBUI/ReceiptEditing/TypingUndo.h"

#include "QBCore/Model/PaymentMethod.h"

class QLineEdit;

namespace qb::ui {

class KeyboardPopUp;

// How the receipt was paid, and while it was paid by card the card's last
// digits ("Card ending in", stored as typed, blank stores none). Choosing
// another method keeps the digits, so they come back with Card.
class PaidWithField : public ReceiptFieldWidget {
    Q_OBJECT

public:
    PaidWithField(LibraryModel& model, QWidget* parent = nullptr);

    KeyboardPopUp* popUp() const { return popUp_; }
    QLineEdit* digitsField() const { return digits_; }
    QWidget* digitsRow() const { return digitsRow_; }
    // Whether the card row belongs under the pop-up now (card or not set).
    bool showsCardRow() const { return showsCardRow_; }

    void chooseMethod(core::PaymentMethod method);
    // Digits picked or entered in the card row: the method becomes Card.
    void setCardDigits(const QString& digits);

protected:
    void show(const core::Receipt& receipt) override;

private:
    KeyboardPopUp* popUp_;
    QLineEdit* digits_;
    QWidget* digitsRow_;
    // What is typed until the editing finishes is one undo step.
    TypingUndo typing_{digits_};
    bool showsCardRow_ = false;
};

} // namespace qb::ui
