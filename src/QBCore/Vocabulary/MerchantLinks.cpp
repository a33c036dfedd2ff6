/*
 * Resolves the merchant behind a receipt's name text and keeps links, names and learned defaults
 * in step. Operations on one receipt go through findOrCreateMerchant, which uses an existing link
 * first, then asks MerchantAutofill, and inserts a merchant as the last resort; linkMerchant and
 * rememberMerchantDefaults then decide what the merchant learns. Bulk linking builds one in-memory
 * index in linkCandidates, shared by both linkReceiptsToMerchants overloads. mergeMerchants
 * collects the receipts under the old names, looks for a merchant holding the new one, and only
 * then starts changing objects. State lives in the objects and the context passed in, not here.
 */
#include "MerchantLinks.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Queries/TextMatching.h"
#include "QBCore/Reader/MerchantAutofill.h"

#include "Platform/Foundation/Decimal.h"

#include <QHash>

#include <algorithm>

namespace qb::core::LibraryActions {

using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using objectstore::StoreResult;
using Comparison = Expression::Comparison;

namespace {

// Names a property of the fetched type for a store predicate; the text has to match the model's
// property name exactly, since the compiler cannot check it.
Expression field(const char* name)
{
    return Expression::root().member(QString::fromLatin1(name));
}

// Folds absent and blank into one empty result, so callers need a single isEmpty test.
QString trimmedName(const std::optional<QString>& name)
{
    return name.value_or(QString()).trimmed();
}

// Compares by id rather than by pointer. A null on either side gives false, even when both are
// null.
bool sameObject(const std::shared_ptr<Merchant>& a, const std::shared_ptr<Merchant>& b)
{
    return a && b && a->id() == b->id();
}

} // namespace

StoreResult<std::shared_ptr<Merchant>> findOrCreateMerchant(const std::shared_ptr<Receipt>& receipt,
                                                            ModelContext& context)
{
    const QString name = trimmedName(receipt->merchantName());
    if (name.isEmpty())
        return std::shared_ptr<Merchant>();
    // An existing link is taken without comparing names, so a receipt whose merchant text has
    // changed stays with its old merchant here. relinkMerchant clears the link first for that
    // reason.
    std::shared_ptr<Merchant> merchant = receipt->merchant();
    if (!merchant) {
        auto found = MerchantAutofill::matchingMerchant(name, receipt->merchantTaxID(), context);
        // Must come before any insert or setter: returning here leaves the context untouched,
        // which the callers' own failure rules build on.
        if (!found)
            return found.error();
        merchant = *found;
        if (!merchant) {
            merchant = Merchant::make(name);
            context.insert(merchant);
        }
    }
    // Runs for linked, matched and new merchants alike, but only fills a gap: a tax ID already
    // stored is not replaced by a differing one on the receipt.
    if (!merchant->taxID())
        merchant->setTaxID(receipt->merchantTaxID());
    receipt->setMerchant(merchant);
    return merchant;
}

std::shared_ptr<Merchant> relinkMerchant(const std::shared_ptr<Receipt>& receipt, ModelContext& context)
{
    // Unlinking has to come first, or findOrCreateMerchant would return the old link. It also
    // means that a blank name ends with the receipt unlinked.
    receipt->setMerchant(nullptr);
    auto merchant = findOrCreateMerchant(receipt, context);
    return merchant ? *merchant : nullptr;
}

StoreResult<std::shared_ptr<Merchant>> linkMerchant(const std::shared_ptr<Receipt>& receipt,
                                                    ModelContext& context)
{
    auto linked = findOrCreateMerchant(receipt, context);
    // Two cases leave here: a failed lookup, and a success holding nullptr because the receipt has
    // no usable name. Both are passed on unchanged, and past this point the merchant can be
    // dereferenced.
    if (!linked || !*linked)
        return linked;
    Merchant& merchant = **linked;
    if (merchant.isPinnedOrRecurring()) {
        // The person set this merchant up on purpose: one receipt does not
        // overrule its defaults, it only fills the gaps.
        if (!merchant.defaultCategory())
            merchant.setDefaultCategory(receipt->category());
        if (!merchant.defaultIsBusiness())
            merchant.setDefaultIsBusiness(receipt->isBusiness());
        if (!merchant.defaultTaxRate())
            merchant.setDefaultTaxRate(receipt->taxRate());
        return linked;
    }
    // Without a default category neither category nor business flag is learned. For example, a
    // merchant with no defaults and a receipt with a category and a tax rate ends up with the rate
    // only; the category waits for rememberMerchantDefaults.
    if (merchant.defaultCategory()) {
        // A receipt without a category does not clear the default, yet its business flag is still
        // taken over below.
        if (const auto category = receipt->category())
            merchant.setDefaultCategory(category);
        merchant.setDefaultIsBusiness(receipt->isBusiness());
    }
    // An absent rate means the receipt says nothing about tax, so the learned rate stays.
    if (const auto rate = receipt->taxRate())
        merchant.setDefaultTaxRate(rate);
    return linked;
}

StoreResult<std::shared_ptr<Merchant>> rememberMerchantDefaults(const std::shared_ptr<Receipt>& receipt,
                                                                ModelContext& context)
{
    const auto category = receipt->category();
    if (!category)
        return std::shared_ptr<Merchant>();
    // Reached only with a category in hand, so a merchant that may be inserted here gets a default
    // category straight away.
    auto linked = findOrCreateMerchant(receipt, context);
    if (!linked || !*linked)
        return linked;
    Merchant& merchant = **linked;
    merchant.setDefaultCategory(category);
    merchant.setDefaultIsBusiness(receipt->isBusiness());
    if (!merchant.defaultTaxRate())
        merchant.setDefaultTaxRate(receipt->taxRate());
    return linked;
}

bool isFirstCategoryForMerchant(const std::shared_ptr<Receipt>& receipt, ModelContext& context)
{
    if (!receipt->category())
        return false;
    const QString name = trimmedName(receipt->merchantName());
    if (name.isEmpty())
        return false;
    // Repeats the lookup steps of findOrCreateMerchant without its insert and setters, because
    // asking the question must not create a merchant. A change to the lookup there belongs here
    // too, or the offer and the later link could concern different merchants.
    std::shared_ptr<Merchant> merchant = receipt->merchant();
    if (!merchant) {
        auto found = MerchantAutofill::matchingMerchant(name, receipt->merchantTaxID(), context);
        if (!found || !*found)
            return true;
        merchant = *found;
    }
    return !merchant->defaultCategory();
}

StoreResult<std::shared_ptr<Merchant>>
existingMerchant(const QString& name, const std::shared_ptr<Merchant>& excluding, ModelContext& context)
{
    const QString key = foldForMatching(name);
    auto merchants = context.fetch<Merchant>(FetchDescriptor::of<Merchant>());
    if (!merchants)
        return merchants.error();
    // The first match in fetch order wins when several merchants share the key. Skipping
    // `excluding` lets a merchant be renamed to another spelling of its own name without finding
    // itself.
    for (const auto& merchant : std::as_const(*merchants)) {
        if (merchant != excluding && foldForMatching(merchant->name()) == key)
            return merchant;
    }
    return std::shared_ptr<Merchant>();
}

StoreResult<QList<std::shared_ptr<Receipt>>>
receiptsMatchingMerchant(const std::shared_ptr<Merchant>& merchant, ModelContext& context)
{
    // A blank name is no name: it must not pull in every receipt whose
    // merchant text is blank.
    QSet<QString> keys;
    // Folding can empty a name that is not blank, so the test is made on the key and not on the
    // text.
    const auto addKey = [&keys](const QString& name) {
        QString key = foldForMatching(name);
        if (!key.isEmpty())
            keys.insert(std::move(key));
    };
    addKey(merchant->name());
    for (const QString& other : merchant->otherNames())
        addKey(other);

    // Receipts linked to other merchants are left to the store to skip.
    const Expression linkedHere =
        Expression::compare(Comparison::equal, field("merchant").member(QStringLiteral("id")),
                            Expression::constant(merchant->id()));
    // The store cannot compare folded names, so this asks for every unlinked receipt with a
    // merchant name; the loop below then keeps those whose key fits.
    const Expression namedUnlinked =
        Expression::both(Expression::isNil(field("merchant")), Expression::notNil(field("merchantName")));
    auto receipts =
        context.fetch<Receipt>(FetchDescriptor::of<Receipt>(Expression::either(linkedHere, namedUnlinked)));
    if (!receipts)
        return receipts.error();

    QList<std::shared_ptr<Receipt>> matching;
    for (const auto& receipt : std::as_const(*receipts)) {
        // The link decides before the text: a receipt linked here counts even if its merchant text
        // reads differently, and only unlinked receipts are matched by key.
        if (const auto linked = receipt->merchant()) {
            if (sameObject(linked, merchant))
                matching.append(receipt);
        } else if (keys.contains(foldForMatching(receipt->merchantName().value_or(QString())))) {
            matching.append(receipt);
        }
    }
    return matching;
}

StoreResult<MerchantMerge> mergeMerchants(const std::shared_ptr<Merchant>& merchant, const QString& newName,
                                          ModelContext& context)
{
    const QString name = newName.trimmed();
    // The comparison is exact, so a change of letter case alone is still a rename and goes on to
    // update the receipts.
    if (name.isEmpty() || name == merchant->name())
        return MerchantMerge{merchant, 0};

    // Has to run before the name changes, since unlinked receipts are found through the merchant's
    // current name and other names. Together with the next lookup it completes the fetches before
    // the first setter, so an error leaves everything as it was.
    auto receipts = receiptsMatchingMerchant(merchant, context);
    if (!receipts)
        return receipts.error();
    auto existing = existingMerchant(name, merchant, context);
    if (!existing)
        return existing.error();
    const std::shared_ptr<Merchant> target = *existing ? *existing : merchant;
    const bool rename = target == merchant;

    // In a merge the receipts take the survivor's own spelling, not the one typed, as the two may
    // differ while sharing a key.
    const QString receiptName = rename ? name : target->name();
    for (const auto& receipt : std::as_const(*receipts)) {
        receipt->setMerchantName(receiptName);
        receipt->setMerchant(target);
    }

    // Copied before setName, because both branches still need the old name afterwards.
    const QString oldName = merchant->name();
    if (rename) {
        merchant->setName(name);
        // Keeps the rule that no other name shares the key of the merchant's own name. For
        // example, "Shop" with the other name "Store", renamed to "Store", first loses "Store"
        // from the list and then gains "Shop".
        const QString key = foldForMatching(name);
        QStringList others = merchant->otherNames();
        others.removeIf([&key](const QString& other) { return foldForMatching(other) == key; });
        // setName and this list must both be in place before addOtherName runs: it compares with
        // the current name, so under the old name it would reject oldName as a duplicate. If only
        // the spelling changed, the keys are equal and nothing is added.
        merchant->setOtherNames(others);
        // Receipts read under the old name keep finding the merchant.
        addOtherName(oldName, *merchant);
        return MerchantMerge{merchant, receipts->size()};
    }

    // addOtherName drops whatever already has a key on the target, so names the two merchants
    // share do not pile up.
    addOtherName(oldName, *target);
    for (const QString& other : merchant->otherNames())
        addOtherName(other, *target);

    // Union of both lists, with the target's entries first, so that a name declined for either
    // merchant stays declined for the survivor.
    QStringList declined = target->declinedNames();
    for (const QString& refused : merchant->declinedNames()) {
        if (!declined.contains(refused))
            declined.append(refused);
    }
    target->setDeclinedNames(declined);

    // Each default is filled on its own, so the survivor may end up with its own category and the
    // merged merchant's tax rate. Values it already has are kept.
    if (!target->taxID())
        target->setTaxID(merchant->taxID());
    if (!target->defaultCategory())
        target->setDefaultCategory(merchant->defaultCategory());
    if (!target->defaultBook())
        target->setDefaultBook(merchant->defaultBook());
    if (!target->defaultAmount())
        target->setDefaultAmount(merchant->defaultAmount());
    if (!target->defaultTaxRate())
        target->setDefaultTaxRate(merchant->defaultTaxRate());
    if (!target->defaultNotes())
        target->setDefaultNotes(merchant->defaultNotes());
    if (!target->defaultIsBusiness())
        target->setDefaultIsBusiness(merchant->defaultIsBusiness());
    // The pin only spreads: merging an unpinned merchant leaves a pinned target pinned.
    if (merchant->isPinned())
        target->setIsPinned(true);
    // Unlike the defaults, the schedule moves as a whole, because its dates and skipped periods
    // only make sense with their interval. A target that repeats already, with repeatMonths above
    // 0, keeps all of its own.
    if (target->repeatMonths() <= 0 && merchant->repeatMonths() > 0) {
        target->setRepeatMonths(merchant->repeatMonths());
        target->setRepeatsFrom(merchant->repeatsFrom());
        target->setRepeatsUntil(merchant->repeatsUntil());
        target->setExpectedDay(merchant->expectedDay());
        target->setSkippedPeriods(merchant->skippedPeriods());
    }

    // Comes last, once the receipts point to the target and everything worth keeping has been read
    // from the merchant.
    context.deleteObject(merchant);
    return MerchantMerge{target, receipts->size()};
}

void addOtherName(const QString& name, Merchant& merchant)
{
    const QString key = foldForMatching(name);
    if (key.isEmpty() || key == foldForMatching(merchant.name()))
        return;
    QStringList others = merchant.otherNames();
    if (std::any_of(others.begin(), others.end(),
                    [&key](const QString& other) { return foldForMatching(other) == key; }))
        return;
    others.append(name);
    merchant.setOtherNames(others);
}

namespace {

// Links each of the receipts, all of them candidates, as
// linkReceiptsToMerchants says: one fetch of merchants.
StoreResult<qint64> linkCandidates(ModelContext& context, const QList<std::shared_ptr<Receipt>>& receipts,
                                   const QSet<QString>& excludedKeys)
{
    // Spares the fetch of all merchants when there is nothing to link.
    if (receipts.isEmpty())
        return qint64{0};
    auto merchants = context.fetch<Merchant>(FetchDescriptor::of<Merchant>());
    if (!merchants)
        return merchants.error();
    QHash<QString, std::shared_ptr<Merchant>> byKey;
    byKey.reserve(merchants->size() * 2);
    // Other names go in first, and the first merchant fetched keeps a key that several list. The
    // own names inserted afterwards overwrite these entries, so the order of the two loops decides
    // who wins.
    for (const auto& merchant : std::as_const(*merchants)) {
        for (const QString& other : merchant->otherNames()) {
            QString key = foldForMatching(other);
            if (!byKey.contains(key))
                byKey.insert(std::move(key), merchant);
        }
    }
    // A merchant's own name wins over another merchant's other name.
    for (const auto& merchant : std::as_const(*merchants))
        byKey.insert(foldForMatching(merchant->name()), merchant);

    qint64 created = 0;
    for (const auto& receipt : receipts) {
        const QString name = trimmedName(receipt->merchantName());
        const QString key = foldForMatching(name);
        // A name of nothing but marks folds to nothing: no name to match.
        if (key.isEmpty())
            continue;
        // operator[] adds an empty entry for an unknown key, and the reference writes into it. A
        // merchant created below is thereby indexed at once: three receipts with the same new name
        // give one merchant and a count of 1.
        std::shared_ptr<Merchant>& merchant = byKey[key];
        if (!merchant) {
            // Asked only when no merchant has the key, so an excluded name still links to a
            // merchant that exists. The set must hold folded keys. Removing the entry ends the
            // reference's validity, hence the immediate continue.
            if (excludedKeys.contains(key)) {
                byKey.remove(key);
                continue;
            }
            merchant = Merchant::make(name);
            context.insert(merchant);
            ++created;
        }
        if (!merchant->taxID())
            merchant->setTaxID(receipt->merchantTaxID());
        receipt->setMerchant(merchant);
    }
    return created;
}

} // namespace

StoreResult<qint64> linkReceiptsToMerchants(ModelContext& context, bool confirmedOnly,
                                            const QSet<QString>& excludedKeys)
{
    // The candidates are chosen by the store, so linked receipts are never
    // loaded at all.
    Expression candidates = Expression::both(
        Expression::both(Expression::notNil(field("merchantName")), Expression::isNil(field("deletedAt"))),
        Expression::isNil(field("merchant")));
    if (confirmedOnly) {
        candidates =
            Expression::both(candidates, Expression::compare(Comparison::notEqual, field("reviewStateRaw"),
                                                             Expression::constant(qint64{1})));
    }
    auto receipts = context.fetch<Receipt>(FetchDescriptor::of<Receipt>(candidates));
    if (!receipts)
        return receipts.error();
    return linkCandidates(context, *receipts, excludedKeys);
}

StoreResult<qint64> linkReceiptsToMerchants(ModelContext& context,
                                            const QList<std::shared_ptr<Receipt>>& receipts,
                                            bool confirmedOnly, const QSet<QString>& excludedKeys)
{
    QList<std::shared_ptr<Receipt>> candidates;
    // The same conditions as the store predicate in the overload above, tested in memory; both
    // have to change together to keep selecting the same receipts.
    for (const auto& receipt : receipts) {
        if (receipt->merchantName() && !receipt->deletedAt() && !receipt->merchant() &&
            !(confirmedOnly && receipt->reviewState() == ReviewState::needsReview))
            candidates.append(receipt);
    }
    return linkCandidates(context, candidates, excludedKeys);
}

std::shared_ptr<Receipt> newReceipt(const std::shared_ptr<Merchant>& merchant,
                                    const std::shared_ptr<Book>& book, const QString& currencyCode,
                                    ModelContext& context, foundation::Date now)
{
    auto receipt = Receipt::make(foundation::Decimal(0), currencyCode);
    receipt->setPurchaseDate(now);
    context.insert(receipt);
    receipt->setBook(book);
    // Runs last, on a receipt that already has its currency, purchase date and book.
    MerchantAutofill::applyDefaults(merchant, *receipt, true, nullptr);
    return receipt;
}

} // namespace qb::core::LibraryActions
