#pragma once

#include "ReceiptFieldWidget.h"

#include "Platform/Foundation/Locale.h"

namespace qb::ui {

class AmountField;

// The tip contained in the total, stored by the tip's rule (FieldRule): an
// emptied field makes it absent.
class TipField : public ReceiptFieldWidget {
    Q_OBJECT

public:
    TipField(LibraryModel& model, QWidget* parent = nullptr);

    void setLocale(const foundation::Locale& locale);
    AmountField* amountField() const { return amount_; }

protected:
    void show(const core::Receipt& receipt) override;

private:
    AmountField* amount_;
};

} // namespace qb::ui
