/*
 * Edits what merchants and receipts hold about recurring bills: the schedule, skipped periods, the
 * names a merchant goes by, and the period a receipt belongs to. Names are compared by folded key
 * throughout. readNameToOffer() proposes a name read from a receipt, and answerReadName() files
 * the answer under the merchant's other names or its declined ones, either of which keeps the name
 * from being offered again. No function here calls save itself, so the caller has to.
 */
#include "RecurringBills.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/ExtractedReceipt.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Queries/TextMatching.h"
#include "QBCore/Reader/MerchantAutofill.h"
#include "QBCore/Vocabulary/MerchantLinks.h"

#include "Platform/Foundation/Text.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QSet>

namespace qb::core::RecurringBills {

using foundation::Calendar;
using foundation::Date;
using foundation::Decimal;
using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using objectstore::SortDescriptor;
using objectstore::StoreResult;
using Comparison = Expression::Comparison;

namespace {

Expression field(const char* name)
{
    return Expression::root().member(QString::fromLatin1(name));
}

// The folded forms of the merchant's own name and its other names.
QSet<QString> knownKeys(const Merchant& merchant)
{
    QSet<QString> keys{foldForMatching(merchant.name())};
    const QStringList others = merchant.otherNames();
    for (const QString& other : others)
        keys.insert(foldForMatching(other));
    return keys;
}

// True when `name` is another merchant's than `merchant` in the merchant's
// context. A merchant in no context, or a lookup that fails, finds no other.
bool belongsToAnotherMerchant(const QString& name, const Merchant& merchant)
{
    ModelContext* const context = merchant.modelContext();
    if (!context)
        return false;
    const auto found = MerchantAutofill::matchingMerchant(name, std::nullopt, *context);
    return found && *found && found->get() != &merchant;
}

} // namespace

StoreResult<std::shared_ptr<Merchant>> startFromReceipt(const std::shared_ptr<Receipt>& receipt,
                                                        ModelContext& context, const Calendar& calendar)
{
    auto found = LibraryActions::findOrCreateMerchant(receipt, context);
    // A failed lookup or a null merchant goes back as it came, before the steps below change
    // anything.
    if (!found || !*found)
        return found;
    Merchant& merchant = **found;
    const Calendar gregorian = calendar.gregorianEquivalent();
    // The schedule's start and the receipt's period key both come from this month, so the receipt
    // belongs to the first period: one dated 17 May starts the schedule in May.
    const Date month = startOfMonth(receipt->effectiveDate(), gregorian);

    merchant.setRepeatMonths(foundation::rawValue(Schedule::monthly));
    merchant.setRepeatsFrom(month);
    merchant.setRepeatsUntil(std::nullopt);
    // A receipt without a category or book leaves the merchant's default alone, while the business
    // flag is overwritten either way.
    if (const auto category = receipt->category())
        merchant.setDefaultCategory(category);
    if (const auto book = receipt->book())
        merchant.setDefaultBook(book);
    merchant.setDefaultIsBusiness(receipt->isBusiness());
    const Decimal total = receipt->total();
    // A zero or negative total, such as a refund of -20, keeps the earlier default amount.
    if (total > Decimal(0))
        merchant.setDefaultAmount(total);
    receipt->setBillPeriod(periodKey(month, gregorian));
    return found;
}

void linkReceipt(const std::shared_ptr<Receipt>& receipt, const std::shared_ptr<Merchant>& merchant,
                 const Calendar& calendar)
{
    if (const auto name = receipt->merchantName())
        rememberName(*name, *merchant);
    receipt->setMerchant(merchant);
    // When no period of the merchant holds the receipt's date, the key is cleared, so a receipt
    // that was linked elsewhere does not keep its old period.
    const auto holding = periodContaining(*merchant, receipt->effectiveDate(), calendar);
    receipt->setBillPeriod(holding ? std::optional(holding->key) : std::nullopt);
}

void rememberName(const QString& name, Merchant& merchant)
{
    const QString trimmed = foundation::text::trimmedWhiteSpace(name);
    const QString key = foldForMatching(trimmed);
    // The folded key decides, not the spelling: "CAFÉ " adds nothing to a merchant named "Cafe". A
    // blank name folds to an empty key and is dropped.
    if (key.isEmpty() || knownKeys(merchant).contains(key))
        return;
    // Keeps one name from standing for two merchants. A lookup that fails does not block the name.
    if (belongsToAnotherMerchant(trimmed, merchant))
        return;
    merchant.setOtherNames(merchant.otherNames() << trimmed);
}

// Goes through the line's receipts in order and returns the first read name that is neither known,
// declined nor another merchant's. The line must have a merchant; the assertion checks this in
// debug builds only.
std::optional<QString> readNameToOffer(const Line& line)
{
    Q_ASSERT(line.merchant);
    const Merchant& merchant = *line.merchant;
    QSet<QString> known = knownKeys(merchant);
    const QStringList declined = merchant.declinedNames();
    for (const QString& name : declined)
        known.insert(foldForMatching(name));

    for (const auto& receipt : line.receipts) {
        // A line can hold receipts linked to another merchant or to none, and their names are no
        // evidence for this one.
        if (receipt->merchant() != line.merchant)
            continue;
        // Absent, undecodable and newer-version readings all read as nothing.
        const auto reading = receipt->extracted();
        if (!reading)
            continue;
        const auto value = reading->valueForField(ExtractedReceipt::Field::merchant);
        if (!value || value->source == ExtractedReceipt::Source::merchantMemory)
            continue;
        const QString candidate = foundation::text::trimmedWhiteSpace(value->text);
        const QString key = foldForMatching(candidate);
        if (key.isEmpty() || known.contains(key))
            continue;
        if (belongsToAnotherMerchant(candidate, merchant))
            continue;
        // Returned trimmed but not folded, so the spelling stays as it was read.
        return candidate;
    }
    return std::nullopt;
}

void answerReadName(const QString& name, bool accepted, Merchant& merchant)
{
    if (accepted) {
        // Accepting can still add nothing, as rememberName() repeats its own checks.
        rememberName(name, merchant);
        return;
    }
    const QString key = foldForMatching(name);
    QStringList declined = merchant.declinedNames();
    // A name already declined in another spelling is not stored twice, and the first spelling
    // stays.
    for (const QString& entry : std::as_const(declined)) {
        if (foldForMatching(entry) == key)
            return;
    }
    declined.push_back(name);
    merchant.setDeclinedNames(declined);
}

// Only the end date changes; unlike removeFromBills(), the interval, start and skipped periods
// remain.
void endSchedule(Merchant& merchant, Date date)
{
    merchant.setRepeatsUntil(date);
}

void removeFromBills(Merchant& merchant)
{
    merchant.setRepeatMonths(foundation::rawValue(Schedule::never));
    merchant.setRepeatsFrom(std::nullopt);
    merchant.setRepeatsUntil(std::nullopt);
    merchant.setExpectedDay(std::nullopt);
    merchant.setSkippedPeriods({});
    // Without this, a pinned merchant whose repeat months are zero would be listed by templates().
    merchant.setIsPinned(false);
}

void setSkipped(bool skipped, Merchant& merchant, const Period& period)
{
    QStringList keys = merchant.skippedPeriods();
    // Removing the key first keeps it unique: skipping the same period twice leaves one entry, and
    // unskipping one that was never skipped changes nothing.
    keys.removeAll(period.key);
    if (skipped)
        keys.push_back(period.key);
    merchant.setSkippedPeriods(keys);
}

void skipAllMissing(const QList<Line>& lines)
{
    for (const Line& line : lines) {
        // Lines with any other status are left alone. The lines themselves are not updated, so
        // their status still reads missing afterwards.
        if (line.status == Status::missing)
            setSkipped(true, *line.merchant, line.period);
    }
}

StoreResult<QList<std::shared_ptr<Merchant>>> templates(ModelContext& context)
{
    // Both conditions must hold, so a pinned merchant that already repeats is left out.
    const Expression pinnedNotRecurring = Expression::both(
        Expression::compare(Comparison::equal, field("isPinned"), Expression::constant(true)),
        Expression::compare(Comparison::equal, field("repeatMonths"), Expression::constant(qint64{0})));
    return context.fetch<Merchant>(FetchDescriptor::of<Merchant>(
        pinnedNotRecurring,
        {SortDescriptor{QStringLiteral("name"), true, SortDescriptor::Comparator::localizedStandard}}));
}

void setSchedule(const QList<std::shared_ptr<Merchant>>& merchants, const ScheduleChoices& choices,
                 Date today, const Calendar& calendar)
{
    const Calendar gregorian = calendar.gregorianEquivalent();
    for (const auto& merchant : merchants) {
        const auto choice = choices.find(merchant);
        // With no choice, or with never, the merchant's existing schedule stays untouched rather
        // than being cleared.
        if (choice != choices.end() && choice->second != Schedule::never) {
            merchant->setRepeatMonths(foundation::rawValue(choice->second));
            // Starting at the month's beginning rather than today takes in the whole current
            // month: chosen on 17 May, the schedule runs from 1 May.
            merchant->setRepeatsFrom(startOfMonth(today, gregorian));
            merchant->setRepeatsUntil(std::nullopt);
        }
        // Runs for merchants without a choice too, so each merchant passed in drops out of
        // templates().
        merchant->setIsPinned(false);
    }
}

} // namespace qb::core::RecurringBills
