/*
 * Searches the library's main context for live receipts resembling a given one, in two passes that
 * fill one list. The first lets the store compare content hashes; the second has it narrow by
 * total, then compares merchant and day in memory. Both share one filter, and neither changes a
 * receipt.
 */
#include "CaptureCoordinator.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Queries/TextMatching.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

namespace qb::ui {

namespace {

using objectstore::Expression;
using objectstore::FetchDescriptor;

// Without the identifier test a stored receipt would match itself on both hash and total.
Expression liveOtherThan(const QUuid& id)
{
    return Expression::both(Expression::compare(Expression::Comparison::notEqual,
                                                Expression::root().member(QStringLiteral("id")),
                                                Expression::constant(id)),
                            Expression::isNil(Expression::root().member(QStringLiteral("deletedAt"))));
}

} // namespace

QList<std::shared_ptr<core::Receipt>>
CaptureCoordinator::possibleDuplicates(const core::Receipt& receipt) const
{
    auto& context = model_.mainContext();
    QList<std::shared_ptr<core::Receipt>> found;
    if (const auto hash = receipt.contentHash()) {
        auto same = context.fetch<core::Receipt>(FetchDescriptor::of<core::Receipt>(
            Expression::both(Expression::compare(Expression::Comparison::equal,
                                                 Expression::root().member(QStringLiteral("contentHash")),
                                                 Expression::constant(*hash)),
                             liveOtherThan(receipt.id()))));
        // A failed fetch adds nothing and is not reported; the pass below still runs.
        if (same)
            found << QList<std::shared_ptr<core::Receipt>>(same->begin(), same->end());
    }
    const auto name = receipt.merchantName();
    const auto date = receipt.purchaseDate();
    // A zero total is no evidence: it would pair the receipt with others of that merchant and day
    // whose total is zero too.
    if (name && date && !receipt.total().isZero()) {
        // A fixed 24 hours from the start of the day, as the day of a purchase.
        const foundation::Date start = foundation::Calendar::current().startOfDay(*date);
        const foundation::Date end = start.addingSeconds(86'400);
        auto sameTotal = context.fetch<core::Receipt>(FetchDescriptor::of<core::Receipt>(
            Expression::both(Expression::compare(Expression::Comparison::equal,
                                                 Expression::root().member(QStringLiteral("total")),
                                                 Expression::constant(receipt.total())),
                             liveOtherThan(receipt.id()))));
        if (sameTotal) {
            const QString folded = core::foldForMatching(*name);
            for (const auto& other : *sameTotal) {
                const auto otherDate = other->purchaseDate();
                // Both names are folded before they are compared. The day is half-open: a purchase
                // exactly at start matches, one 86,400 seconds later does not.
                if (!other->merchantName() || core::foldForMatching(*other->merchantName()) != folded ||
                    !otherDate || *otherDate < start || !(*otherDate < end))
                    continue;
                // A receipt the hash pass found can match here as well; it keeps its earlier place
                // and is listed once.
                const bool listed = std::any_of(found.begin(), found.end(),
                                                [&](const auto& r) { return r->id() == other->id(); });
                if (!listed)
                    found << other;
            }
        }
    }
    return found;
}

} // namespace qb::ui
