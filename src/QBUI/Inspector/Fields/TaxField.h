#pragma once

#include "ReceiptFieldWidget.h"

#include "Platform/Foundation/Locale.h"

class QLabel;
class QLineEdit;

namespace qb::ui {

class AmountField;

// The receipt's tax: the rate in percent, the tax amount, and while no
// amount is entered the tax worked out from the rate. The two controls never
// change each other: an entered amount wins and the rate stays stored. Both
// are stored by their fields' rules (FieldRule): the rate is read in the
// locale with at most three fraction digits; an emptied field makes its
// value absent, an unreadable one is refused and the stored value shows.
class TaxField : public ReceiptFieldWidget {
    Q_OBJECT

public:
    TaxField(LibraryModel& model, QWidget* parent = nullptr);

    void setLocale(const foundation::Locale& locale);

    QLineEdit* rateField() const { return rate_; }
    AmountField* amountField() const { return amount_; }
    // "From the rate: …", shown only while it applies.
    QLabel* note() const { return note_; }

protected:
    void show(const core::Receipt& receipt) override;

private:
    void commitRate();

    QLineEdit* rate_;
    AmountField* amount_;
    QLabel* note_;
    foundation::Locale locale_;
};

} // namespace qb::ui
