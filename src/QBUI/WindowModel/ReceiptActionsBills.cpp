// The edits of recurring bills from the bill menus and the Recurring Bills
// view, each saved at once.

#include "ReceiptActions.h"

#include "LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Vocabulary/MerchantLinks.h"

#include "Platform/Foundation/Text.h"

#include <algorithm>

namespace qb::ui {

namespace RecurringBills = core::RecurringBills;

foundation::Calendar ReceiptActions::billsCalendar()
{
    return foundation::Calendar::current().gregorianEquivalent();
}

void ReceiptActions::expectEveryMonth(const std::shared_ptr<core::Receipt>& receipt)
{
    // A merchant that cannot be looked up leaves the receipt as it was;
    // nothing is shown for it.
    (void)RecurringBills::startFromReceipt(receipt, model_.mainContext(), billsCalendar());
    (void)model_.saveNow();
}

void ReceiptActions::linkToBill(const std::shared_ptr<core::Receipt>& receipt,
                                const std::shared_ptr<core::Merchant>& merchant)
{
    RecurringBills::linkReceipt(receipt, merchant, billsCalendar());
    (void)model_.saveNow();
}

void ReceiptActions::decideBillName(const QString& name, bool keep, core::Merchant& merchant)
{
    RecurringBills::answerReadName(name, keep, merchant);
    (void)model_.saveNow();
}

void ReceiptActions::stopBillAfter(const RecurringBills::Line& line)
{
    if (line.merchant)
        RecurringBills::endSchedule(*line.merchant, line.period.start);
    (void)model_.saveNow();
}

void ReceiptActions::removeFromRecurringBills(core::Merchant& merchant)
{
    RecurringBills::removeFromBills(merchant);
    (void)model_.saveNow();
}

void ReceiptActions::skipAllMissing(const QList<RecurringBills::Line>& lines)
{
    RecurringBills::skipAllMissing(lines);
    (void)model_.saveNow();
}

void ReceiptActions::setBillSkipped(bool skipped, const RecurringBills::Line& line)
{
    if (line.merchant)
        RecurringBills::setSkipped(skipped, *line.merchant, line.period);
    (void)model_.saveNow();
}

void ReceiptActions::setBillSchedule(const QList<std::shared_ptr<core::Merchant>>& merchants,
                                     const RecurringBills::ScheduleChoices& choices)
{
    RecurringBills::setSchedule(merchants, choices, foundation::Date::now(), billsCalendar());
    (void)model_.saveNow();
}

foundation::Date ReceiptActions::billDateInPeriod(foundation::Date date, const RecurringBills::Line& line)
{
    const RecurringBills::Period& period = line.period;
    if (date >= period.start && date < period.end)
        return date;
    // A day as the person counts it: across a change of daylight-saving time
    // 86,400 seconds would land on the wrong day or hour.
    const foundation::Date last = std::min(period.end, line.dueDate);
    const foundation::Date dayBefore = billsCalendar().addingDays(last, -1).value_or(period.start);
    // A due date at the period's first day would otherwise propose the
    // period before.
    if (dayBefore < period.start || dayBefore >= period.end)
        return period.start;
    return dayBefore;
}

std::shared_ptr<core::Receipt>
ReceiptActions::addBillReceipt(const RecurringBills::Line& line, foundation::Date date,
                               const foundation::Decimal& total, core::PaymentMethod paymentMethod,
                               const QString& notes, const QString& currencyCode)
{
    const std::shared_ptr<core::Book> book = line.merchant ? line.merchant->defaultBook() : nullptr;
    auto receipt = core::LibraryActions::newReceipt(
        line.merchant, book, currencyCode.isEmpty() ? libraryCurrency() : currencyCode, model_.mainContext());
    receipt->setPurchaseDate(date);
    receipt->setTotal(total);
    receipt->setPaymentMethod(paymentMethod);
    const QString trimmed = foundation::text::trimmedWhiteSpace(notes);
    if (!trimmed.isEmpty())
        receipt->setNotes(trimmed);
    receipt->setBillPeriod(line.period.key);
    (void)model_.saveNow();
    return receipt;
}

} // namespace qb::ui
