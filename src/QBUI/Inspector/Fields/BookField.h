#pragma once

#include "ReceiptFieldWidget.h"

#include <QVariant>

namespace qb::ui {

class KeyboardPopUp;

// The receipt's book, from every book of the library. "None" is offered,
// last, only while the receipt has no book: a book once set is changed
// here, never taken away.
class BookField : public ReceiptFieldWidget {
    Q_OBJECT

public:
    BookField(LibraryModel& model, QWidget* parent = nullptr);

    KeyboardPopUp* popUp() const { return popUp_; }
    // A book's id, or a null value for no book.
    void chooseBook(const QVariant& choice);

protected:
    void show(const core::Receipt& receipt) override;

private:
    KeyboardPopUp* popUp_;
};

} // namespace qb::ui
