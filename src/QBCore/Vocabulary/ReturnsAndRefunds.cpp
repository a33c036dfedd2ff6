/*
 * Moves receipts through return, reimbursement and payment states, and works out how refunds
 * settle a purchase. The setters keep each state and its dates consistent: a date is stamped on
 * first entry, kept on repeated calls and cleared when the state no longer supports it. The
 * Refunds half sums a purchase's linked refunds, ranks purchases a new refund may belong to, and
 * links the chosen one, which goes back through setReturnState. Nothing here saves.
 */
#include "ReturnsAndRefunds.h"

#include "QBCore/Model/Receipt.h"

#include "Platform/Foundation/Text.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace qb::core {

using foundation::Calendar;
using foundation::Date;
using foundation::Decimal;
using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::SortDescriptor;
using objectstore::StoreResult;

namespace LibraryActions {

namespace {

// Days after purchase that become the return deadline when the receipt has none: bought on 1
// March, return by 31 March.
constexpr qint64 kReturnDays = 30;

} // namespace

// Dates belonging to later stages are cleared, so stepping back from refunded to toReturn leaves
// no stale returnedAt or refundedAt. The deadline survives every state except none.
void setReturnState(ReturnState state, Date now, const Calendar& calendar, Receipt& receipt)
{
    receipt.setReturnState(state);
    switch (state) {
    case ReturnState::none:
        receipt.setReturnBy(std::nullopt);
        receipt.setReturnedAt(std::nullopt);
        receipt.setRefundedAt(std::nullopt);
        break;
    case ReturnState::deciding:
    case ReturnState::toReturn:
        if (const std::optional<Date> returnBy = receipt.returnBy()) {
            receipt.setReturnBy(returnBy);
        } else {
            // A receipt without a purchase date counts its days from now.
            const Date start = receipt.purchaseDate().value_or(now);
            receipt.setReturnBy(calendar.addingDays(start, kReturnDays));
        }
        receipt.setReturnedAt(std::nullopt);
        receipt.setRefundedAt(std::nullopt);
        break;
    case ReturnState::returned:
        // value_or keeps the first date, so setting the same state again does not move it.
        receipt.setReturnedAt(receipt.returnedAt().value_or(now));
        receipt.setRefundedAt(std::nullopt);
        break;
    case ReturnState::refunded:
        // A receipt may go straight to refunded; it then gets a return date as well.
        receipt.setReturnedAt(receipt.returnedAt().value_or(now));
        receipt.setRefundedAt(receipt.refundedAt().value_or(now));
        break;
    }
}

void setReimbursement(Reimbursement state, Date now, Receipt& receipt)
{
    receipt.setReimbursement(state);
    // The date exists only in the reimbursed state; leaving that state drops it, and a later
    // return gets a fresh one.
    if (state == Reimbursement::reimbursed)
        receipt.setReimbursedAt(receipt.reimbursedAt().value_or(now));
    else
        receipt.setReimbursedAt(std::nullopt);
}

void setPaid(bool paid, Date now, Receipt& receipt)
{
    if (paid)
        receipt.setPaidAt(receipt.paidAt().value_or(now));
    else
        receipt.setPaidAt(std::nullopt);
}

bool isReturnOverdue(Date now, const Receipt& receipt)
{
    const ReturnState state = receipt.returnState();
    // Once the goods are returned or refunded the deadline no longer matters, even though returnBy
    // may still be set.
    if (state != ReturnState::deciding && state != ReturnState::toReturn)
        return false;
    const std::optional<Date> returnBy = receipt.returnBy();
    // Compared to the exact moment, unlike payments: a deadline earlier today is already overdue.
    return returnBy && *returnBy < now;
}

bool isPaymentOverdue(Date now, const Calendar& calendar, const Receipt& receipt)
{
    if (receipt.paidAt())
        return false;
    const std::optional<Date> payBy = receipt.payBy();
    // Compared with the start of today, so a bill is not overdue on its due day: due at 09:00 and
    // asked at 18:00 it is still on time, and from the next midnight it is late.
    return payBy && *payBy < calendar.startOfDay(now);
}

} // namespace LibraryActions

namespace Refunds {

namespace {

bool sameCurrency(const QString& a, const QString& b)
{
    return foundation::text::trimmedWhiteSpace(a).compare(foundation::text::trimmedWhiteSpace(b),
                                                          Qt::CaseInsensitive) == 0;
}

// A merchant name as candidates are matched by it: trimmed of spaces and
// tabs only, lower-cased.
QString merchantKey(const std::optional<QString>& name)
{
    if (!name)
        return QString();
    const QString& text = *name;
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin).toLower();
}

// Works on the stored text; refunded and any unknown value count as not in return.
bool isInReturn(const QString& raw)
{
    return raw == u"deciding" || raw == u"toReturn" || raw == u"returned";
}

} // namespace

Decimal refundedAmount(const Receipt& receipt)
{
    const QString currency = receipt.currencyCode();
    Decimal sum;
    // Refunds may be stored with either sign, so magnitudes are added. Those in another currency
    // are skipped, not converted: on a EUR purchase, refunds of -5 EUR, 3 EUR and 2 USD give 8.
    for (const auto& refund : receipt.refunds()) {
        if (refund->deletedAt() || !sameCurrency(refund->currencyCode(), currency))
            continue;
        const Decimal total = refund->total();
        sum += total.isNegative() ? -total : total;
    }
    return sum;
}

bool isPartiallyRefunded(const Receipt& receipt)
{
    // With a total of 20, refunds of 8 are partial; 0 and 20 are not.
    const Decimal refunded = refundedAmount(receipt);
    return refunded > Decimal(0) && refunded < receipt.total();
}

Decimal remainingAmount(const Receipt& receipt)
{
    // Never negative: a total of 20 with 8 refunded leaves 12, and with 25 refunded leaves 0.
    const Decimal remaining = receipt.total() - refundedAmount(receipt);
    return remaining > Decimal(0) ? remaining : Decimal(0);
}

StoreResult<QList<std::shared_ptr<Receipt>>>
candidateOriginals(const Receipt& refund, objectstore::ModelContext& context, qsizetype limit)
{
    Q_ASSERT(limit >= 0);
    const Expression root = Expression::root();
    // Leaves out deleted receipts, the refund itself, and receipts whose total is zero or
    // negative.
    const Expression predicate = Expression::both(
        Expression::isNil(root.member(QStringLiteral("deletedAt"))),
        Expression::both(
            Expression::compare(Expression::Comparison::notEqual, root.member(QStringLiteral("id")),
                                Expression::constant(refund.id())),
            Expression::compare(Expression::Comparison::greater, root.member(QStringLiteral("total")),
                                Expression::constant(Decimal(0)))));
    auto fetched = context.fetch<Receipt>(
        FetchDescriptor::of<Receipt>(predicate, {SortDescriptor{QStringLiteral("purchaseDate"), false},
                                                 SortDescriptor{QStringLiteral("createdAt"), false}}));
    if (!fetched)
        return fetched.error();

    const QString key = merchantKey(refund.merchantName());
    std::vector<std::pair<int, std::shared_ptr<Receipt>>> ranked;
    for (const auto& receipt : std::as_const(*fetched)) {
        // A purchase refunded in full is settled; one refunded in part may
        // still receive another refund.
        if (receipt->returnState() == ReturnState::refunded && !isPartiallyRefunded(*receipt))
            continue;
        // A blank merchant name has an empty key and matches nobody, so such a refund is offered
        // only purchases already in return.
        const bool sameMerchant =
            !key.isEmpty() && receipt->merchantName() && merchantKey(receipt->merchantName()) == key;
        const bool inReturn = isInReturn(receipt->returnStateRaw());
        // Rank 0 is in return at the same merchant, 1 in return elsewhere, 2 the same merchant
        // with no return under way. The rest are not offered.
        if (inReturn)
            ranked.emplace_back(sameMerchant ? 0 : 1, receipt);
        else if (sameMerchant)
            ranked.emplace_back(2, receipt);
    }
    // Stability matters: within a rank the fetch order by purchaseDate and createdAt has to
    // survive.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    QList<std::shared_ptr<Receipt>> candidates;
    // The limit applies after ranking, so a good match far down the fetch is not cut off. A
    // negative limit counts as 0 where assertions are disabled.
    const auto count = std::min(static_cast<qsizetype>(ranked.size()), std::max<qsizetype>(limit, 0));
    candidates.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        candidates.append(ranked[static_cast<std::size_t>(i)].second);
    return candidates;
}

void linkRefund(const std::shared_ptr<Receipt>& refund, const std::shared_ptr<Receipt>& purchase, Date now)
{
    refund->setRefundOf(purchase);
    // Set before setReturnState, which keeps a refundedAt it finds and would otherwise stamp now.
    // A further refund replaces the date of the earlier one.
    purchase->setRefundedAt(refund->purchaseDate().value_or(now));
    // The purchase becomes refunded even if the refund covers only part of it; candidateOriginals
    // therefore checks the amounts as well as the state.
    LibraryActions::setReturnState(ReturnState::refunded, now, Calendar::current().gregorianEquivalent(),
                                   *purchase);
}

} // namespace Refunds

} // namespace qb::core
