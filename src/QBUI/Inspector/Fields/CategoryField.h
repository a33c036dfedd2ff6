#pragma once

#include "ReceiptFieldWidget.h"

#include "QBUI/ReceiptEditing/MerchantDefaultOffer.h"

#include <QVariant>

namespace qb::core {
class ReceiptCategory;
}

namespace qb::ui {

class KeyboardPopUp;

// The receipt's category: "None", the categories not archived (and the
// receipt's own when it is archived), and "New Category…". Choosing a
// category may offer it as the merchant's default (merchantDefaultOffered);
// "New Category…" asks for the new-category sheet, whose category comes
// back through applyCategory().
class CategoryField : public ReceiptFieldWidget {
    Q_OBJECT

public:
    CategoryField(LibraryModel& model, QWidget* parent = nullptr);

    // The values of the pop-up's items.
    static QVariant noneChoice() { return QStringLiteral("none"); }
    static QVariant newChoice() { return QStringLiteral("new"); }
    static QVariant categoryChoice(const core::ReceiptCategory& category);

    KeyboardPopUp* popUp() const { return popUp_; }

    void chooseCategory(const QVariant& choice);
    void applyCategory(const std::shared_ptr<core::ReceiptCategory>& category);

    // True from "New Category…" until the sheet closes (setCreatingCategory
    // false, created or cancelled).
    bool creatingCategory() const { return creatingCategory_; }
    void setCreatingCategory(bool creating);

Q_SIGNALS:
    void merchantDefaultOffered(const qb::ui::MerchantDefaultOffer& offer);
    void creatingCategoryChanged(bool creating);

protected:
    void show(const core::Receipt& receipt) override;

private:
    KeyboardPopUp* popUp_;
    bool creatingCategory_ = false;
};

} // namespace qb::ui
