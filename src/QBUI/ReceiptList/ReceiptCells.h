#pragma once

#include "ReceiptCell.h"
#include "ReceiptColumn.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Locale.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace qb::core {
class CustomField;
class PaymentCard;
class Receipt;
} // namespace qb::core

// The content of the receipt table's cells, column by column. Reads the
// receipt and its related objects, so it runs on the thread of the
// receipt's context (the GUI thread).
namespace qb::ui::ReceiptCells {

// What the cells depend on besides the receipt.
struct Context {
    // The library's cards in list order, for card names in Paid With.
    QList<std::shared_ptr<core::PaymentCard>> cards;
    // "numericListDates": dates as digits.
    bool numericDates = false;
    // "showsAttachmentIcon": the paperclip in the merchant cell.
    bool showsAttachmentIcon = true;
    foundation::Date now = foundation::Date::now();
    foundation::Calendar calendar = foundation::Calendar::current();
    foundation::Locale locale = foundation::Locale::current();
};

ReceiptCell cell(const ReceiptColumn& column, const core::Receipt& receipt, const Context& context);

// Whether the column's cells read the time of day (`Context::now`): a
// return or payment overdue, a warranty run out. Such cells are not kept.
bool readsTimeOfDay(const ReceiptColumn& column);

// Paid With: empty for no method; a card's name, a space, "•" and the digits
// for digits of a saved card; "•" and the digits for other digits; else the
// method's title.
QString paymentLabel(const core::Receipt& receipt, const QList<std::shared_ptr<core::PaymentCard>>& cards);

// The receipt's value of the field as text by the field's kind; none when
// there is no value or it gives no text (an unticked checkbox). Money is
// shown in the receipt's currency, whatever the value was entered in.
std::optional<QString> customValueText(const core::CustomField& field, const core::Receipt& receipt,
                                       const Context& context);

// A date in the list's style: year, then month and day as two digits each
// (numeric) or the abbreviated month name and day, in the locale's order.
QString listDate(foundation::Date date, const Context& context);

} // namespace qb::ui::ReceiptCells
