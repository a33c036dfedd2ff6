#pragma once

#include "ReceiptFieldWidget.h"

#include <QVariant>

namespace qb::ui {

class KeyboardPopUp;

// The receipt's document type: "Default" (none) and the library's types,
// each with its symbol in its colour (the accent colour when it has none
// that can be read). Choosing assigns the type with its default category
// and book.
class DocumentTypeField : public ReceiptFieldWidget {
    Q_OBJECT

public:
    DocumentTypeField(LibraryModel& model, QWidget* parent = nullptr);

    KeyboardPopUp* popUp() const { return popUp_; }
    // A type's id, or a null value for "Default".
    void chooseType(const QVariant& choice);

protected:
    void show(const core::Receipt& receipt) override;

private:
    KeyboardPopUp* popUp_;
};

} // namespace qb::ui
