#include "LibraryModel.h"

#include "QBUI/WindowModel/SaveStatus.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/RegionProfile.h"
#include "QBCore/Vocabulary/MerchantLinks.h"

#include "Platform/Foundation/Text.h"

#include <algorithm>

namespace qb::ui {

namespace RecurringBills = core::RecurringBills;

foundation::Calendar LibraryModel::billsCalendar()
{
    return foundation::Calendar::current().gregorianEquivalent();
}

void LibraryModel::saveBillEdit()
{
    (void)saveNow();
}

void LibraryModel::expectEveryMonth(const std::shared_ptr<core::Receipt>& receipt)
{
    // A merchant that cannot be looked up leaves the receipt as it was;
    // nothing is shown for it.
    (void)RecurringBills::startFromReceipt(receipt, mainContext(), billsCalendar());
    saveBillEdit();
}

void LibraryModel::linkToBill(const std::shared_ptr<core::Receipt>& receipt,
                              const std::shared_ptr<core::Merchant>& merchant)
{
    RecurringBills::linkReceipt(receipt, merchant, billsCalendar());
    saveBillEdit();
}

void LibraryModel::decideBillName(const QString& name, bool keep, core::Merchant& merchant)
{
    RecurringBills::answerReadName(name, keep, merchant);
    saveBillEdit();
}

void LibraryModel::stopBillAfter(const RecurringBills::Line& line)
{
    if (line.merchant)
        RecurringBills::endSchedule(*line.merchant, line.period.start);
    saveBillEdit();
}

void LibraryModel::removeFromRecurringBills(core::Merchant& merchant)
{
    RecurringBills::removeFromBills(merchant);
    saveBillEdit();
}

void LibraryModel::skipAllMissing(const QList<RecurringBills::Line>& lines)
{
    RecurringBills::skipAllMissing(lines);
    saveBillEdit();
}

void LibraryModel::setBillSkipped(bool skipped, const RecurringBills::Line& line)
{
    if (line.merchant)
        RecurringBills::setSkipped(skipped, *line.merchant, line.period);
    saveBillEdit();
}

void LibraryModel::setBillSchedule(const QList<std::shared_ptr<core::Merchant>>& merchants,
                                   const RecurringBills::ScheduleChoices& choices)
{
    RecurringBills::setSchedule(merchants, choices, foundation::Date::now(), billsCalendar());
    saveBillEdit();
}

foundation::Date LibraryModel::billDateInPeriod(foundation::Date date, const RecurringBills::Line& line) const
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

std::shared_ptr<core::Receipt> LibraryModel::addBillReceipt(const RecurringBills::Line& line,
                                                            foundation::Date date,
                                                            const foundation::Decimal& total,
                                                            core::PaymentMethod paymentMethod,
                                                            const QString& notes)
{
    auto& context = mainContext();
    auto settings = core::LibrarySettings::current(context, core::fromRegionCode(std::nullopt));
    const QString currency =
        settings.ok() && *settings ? (*settings)->baseCurrencyCode() : QStringLiteral("USD");

    const std::shared_ptr<core::Book> book = line.merchant ? line.merchant->defaultBook() : nullptr;
    auto receipt = core::LibraryActions::newReceipt(line.merchant, book, currency, context);
    receipt->setPurchaseDate(date);
    receipt->setTotal(total);
    receipt->setPaymentMethod(paymentMethod);
    const QString trimmed = foundation::text::trimmedWhiteSpace(notes);
    if (!trimmed.isEmpty())
        receipt->setNotes(trimmed);
    receipt->setBillPeriod(line.period.key);
    saveBillEdit();
    return receipt;
}

} // namespace qb::ui
