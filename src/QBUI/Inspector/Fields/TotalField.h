#pragma once

#include "ReceiptFieldWidget.h"

#include "Platform/Foundation/Locale.h"

#include <QStringList>

class QMenu;
class QToolButton;

namespace qb::ui {

class AmountField;

// The receipt's total with its currency beside it, stored by the total's
// rule (FieldRule): the total is never absent, so an emptied field is
// refused like unreadable text (the alert sound, the stored total shows
// again). The currency menu offers the receipt's own code, the library's
// base currency and eight common codes; choosing one changes the code only,
// the amounts are not converted.
class TotalField : public ReceiptFieldWidget {
    Q_OBJECT

public:
    TotalField(LibraryModel& model, QWidget* parent = nullptr);

    // The library's base currency, "USD" until the inspector knows it.
    void setBaseCurrency(const QString& code);
    void setLocale(const foundation::Locale& locale);

    // The receipt's code, the base code, then USD, EUR, GBP, CAD, AUD, JPY,
    // CHF and MXN, each code only where it first stands.
    static QStringList currencyChoices(const QString& receiptCode, const QString& baseCode);
    // A menu entry: the code, two spaces and the currency's name in the
    // locale (nothing after the spaces when the locale has none).
    static QString currencyEntry(const QString& code, const foundation::Locale& locale);

    AmountField* amountField() const { return amount_; }
    QToolButton* currencyButton() const { return currency_; }
    // Filled each time it is about to show.
    QMenu* currencyMenu() const { return menu_; }
    void chooseCurrency(const QString& code);

protected:
    void show(const core::Receipt& receipt) override;

private:
    void rebuildMenu(const QString& current);

    AmountField* amount_;
    QToolButton* currency_;
    QMenu* menu_;
    QString baseCurrency_ = QStringLiteral("USD");
    foundation::Locale locale_;
};

} // namespace qb::ui
