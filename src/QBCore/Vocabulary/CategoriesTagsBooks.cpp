/*
 * Edits categories, tags and books inside a ModelContext: finding or making one by name,
 * reordering, merging and deleting. Names are compared through folded keys, so a lookup can return
 * an object whose spelling differs from the name asked for. Before a replaced or merged object is
 * deleted, what refers to it is pointed at its successor, including references kept as ids or as
 * text in stored filters. Nothing here saves; the caller does that once the edit is complete.
 */
#include "CategoriesTagsBooks.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/ReadingRule.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SavedSearch.h"
#include "QBCore/Model/SortOrders.h"
#include "QBCore/Queries/TextMatching.h"
#include "QBCore/Reader/RecentlyDeleted.h"

#include "Platform/Foundation/Text.h"
#include "Platform/Foundation/Uuid.h"

#include <QStringDecoder>

#include <algorithm>

namespace qb::core::LibraryActions {

using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using objectstore::StoreResult;
using objectstore::StoreStatus;
using CategoryList = QList<std::shared_ptr<ReceiptCategory>>;

namespace {

// Plain string order: code point by code point of the composed text, so
// that canonically equivalent names are equal and characters beyond the
// Basic Multilingual Plane sort after it, as their scalar values say.
int compareCodePoints(const QString& a, const QString& b)
{
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    const auto order =
        std::lexicographical_compare_three_way(left.begin(), left.end(), right.begin(), right.end());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// The order by position, with the name deciding only between equal positions: two categories both
// at 3 come out in code point order, whatever order the store returned them in.
bool displayLess(const std::shared_ptr<ReceiptCategory>& a, const std::shared_ptr<ReceiptCategory>& b)
{
    if (a->sortOrder() != b->sortOrder())
        return a->sortOrder() < b->sortOrder();
    return compareCodePoints(a->name(), b->name()) < 0;
}

// The alphabetical order for people, by the locale's rules. The same comparison both tests whether
// a list is alphabetical and sorts it, so the two cannot disagree.
bool nameLess(const std::shared_ptr<ReceiptCategory>& a, const std::shared_ptr<ReceiptCategory>& b)
{
    return foundation::text::localizedStandardCompare(a->name(), b->name()) < 0;
}

// Category names are the same name when they agree with case and diacritics
// ignored; width still counts.
QString categoryKey(const QString& name)
{
    using foundation::text::FoldOption;
    return foundation::text::fold(name, FoldOption::caseInsensitive | FoldOption::diacriticInsensitive);
}

// Trims as well as folds, so a stored tag name with stray spaces still matches. `categoryKey` does
// not trim; its caller trims the name asked for, but stored category names are compared with their
// spaces.
QString tagKey(const QString& name)
{
    return foldForMatching(foundation::text::trimmedWhiteSpace(name));
}

// A stored filter names ids as upper-case UUID text.
QString idText(const ReceiptTag& tag)
{
    return foundation::uuid::toString(tag.id());
}

} // namespace

// A blank name gives a null category, not an error, so callers must check both. When a category
// matches, it is taken out of the archive and returned with its own tax line; `taxLine` counts
// only for a category made here.
StoreResult<std::shared_ptr<ReceiptCategory>>
findOrCreateCategory(const QString& name, std::optional<TaxLine> taxLine, ModelContext& context)
{
    const QString trimmed = foundation::text::trimmedWhiteSpace(name);
    if (trimmed.isEmpty())
        return std::shared_ptr<ReceiptCategory>();
    auto fetched = context.fetch<ReceiptCategory>(FetchDescriptor::of<ReceiptCategory>());
    if (!fetched)
        return fetched.error();
    // Fetched before the new category is inserted, so the list does not hold it and appending it
    // further down adds it just once.
    const CategoryList existing = *fetched;

    const QString key = categoryKey(trimmed);
    for (const auto& category : existing) {
        if (categoryKey(category->name()) == key) {
            category->setIsArchived(false);
            return category;
        }
    }

    auto category = ReceiptCategory::make(trimmed, QStringLiteral("tag"), QStringLiteral("#8E8E93"));
    category->setSortOrder(SortOrders::next(existing, 1));
    category->setTaxLine(taxLine);
    // Only a new category on the meals line gets the 50 percent; a category found above keeps its
    // own percentage.
    if (taxLine == TaxLine::scheduleCMeals)
        category->setDeductiblePercent(foundation::Decimal(50));
    context.insert(category);

    // A list the person keeps alphabetical stays alphabetical; one arranged by
    // hand keeps its arrangement and the newcomer goes last.
    CategoryList ordered = existing;
    std::stable_sort(ordered.begin(), ordered.end(), displayLess);
    // Tests the order now displayed, hence the sort by position first. Fewer than two categories
    // are trivially alphabetical and tell nothing about a preference, so the newcomer then keeps
    // the position given above. For example, Apple 0 and Cherry 1 plus Banana become Apple 0,
    // Banana 1, Cherry 2.
    if (ordered.size() >= 2 && std::is_sorted(ordered.begin(), ordered.end(), nameLess)) {
        ordered.append(category);
        std::stable_sort(ordered.begin(), ordered.end(), nameLess);
        renumberCategories(ordered);
    }
    return category;
}

// Numbers the categories from 0 without gaps in the order of the list, setting only positions that
// differ: 0, 2, 5 becomes 0, 1, 2 with two writes. Categories left out of the list keep their
// numbers, so callers pass the complete list.
void renumberCategories(const CategoryList& categories)
{
    qint64 position = 0;
    for (const auto& category : categories) {
        if (category->sortOrder() != position)
            category->setSortOrder(position);
        ++position;
    }
}

// Replaces any arrangement by hand, and covers archived categories too, since the fetch has no
// predicate. Equal names stay in fetch order.
StoreStatus resortCategories(ModelContext& context)
{
    auto fetched = context.fetch<ReceiptCategory>(FetchDescriptor::of<ReceiptCategory>());
    if (!fetched)
        return fetched.error();
    CategoryList categories = *fetched;
    std::stable_sort(categories.begin(), categories.end(), nameLess);
    renumberCategories(categories);
    return {};
}

// Returns how many receipts had the category, whether or not they were moved. A null replacement,
// or the category itself, counts as no replacement.
qsizetype deleteCategory(const std::shared_ptr<ReceiptCategory>& category,
                         const std::shared_ptr<ReceiptCategory>& replacement, bool adjustBusinessFlag,
                         ModelContext& context)
{
    // Held in a local list because setting another category changes the relationship being walked,
    // and because the count is still needed after the deletion.
    const QList<std::shared_ptr<Receipt>> receipts = category->receipts();
    auto fetchedRules = context.fetch<ReadingRule>(FetchDescriptor::of<ReadingRule>());
    const QList<std::shared_ptr<ReadingRule>> rules =
        fetchedRules ? *fetchedRules : QList<std::shared_ptr<ReadingRule>>();

    if (replacement && replacement->id() != category->id()) {
        for (const auto& receipt : receipts) {
            receipt->setCategory(replacement);
            if (adjustBusinessFlag)
                receipt->syncBusinessFlagWithCategory();
        }
        // The lists are copies, so moving their members does not disturb the
        // iteration.
        for (const auto& book : category->defaultForBooks())
            book->setDefaultCategory(replacement);
        for (const auto& merchant : category->defaultForMerchants())
            merchant->setDefaultCategory(replacement);
        for (const auto& type : category->defaultForTypes())
            type->setDefaultCategory(replacement);
        // Rules name their category by id rather than by link, so they are found by comparing ids.
        for (const auto& rule : rules) {
            if (rule->categoryID() == category->id())
                rule->setCategoryID(replacement->id());
        }
    } else {
        // Without a replacement the id is cleared, so that no rule goes on naming a category that
        // is gone.
        for (const auto& rule : rules) {
            if (rule->categoryID() == category->id())
                rule->setCategoryID(std::nullopt);
        }
    }

    context.deleteObject(category);
    return receipts.size();
}

// The first tag in fetch order whose key matches, or null when there is none. `excluded` is
// skipped by id, which lets a tag being renamed ignore itself; null excludes nothing.
StoreResult<std::shared_ptr<ReceiptTag>>
existingTag(const QString& name, const std::shared_ptr<ReceiptTag>& excluded, ModelContext& context)
{
    const QString key = tagKey(name);
    auto tags = context.fetch<ReceiptTag>(FetchDescriptor::of<ReceiptTag>());
    if (!tags)
        return tags.error();
    for (const auto& tag : std::as_const(*tags)) {
        if (excluded && tag->id() == excluded->id())
            continue;
        if (tagKey(tag->name()) == key)
            return tag;
    }
    return std::shared_ptr<ReceiptTag>();
}

StoreResult<std::shared_ptr<ReceiptTag>> findOrCreateTag(const QString& name, ModelContext& context)
{
    const QString trimmed = foundation::text::trimmedWhiteSpace(name);
    if (trimmed.isEmpty())
        return std::shared_ptr<ReceiptTag>();
    auto found = existingTag(trimmed, nullptr, context);
    // Passes on both a failed fetch and a match; only a successful search that found nothing goes
    // on to make a tag.
    if (!found || *found)
        return found;
    auto tag = ReceiptTag::make(trimmed);
    context.insert(tag);
    return tag;
}

// Callers must go on with the returned tag: when another tag already has the name, `tag` is merged
// into it and deleted. Changing only the case, "food" to "Food", is a plain rename because the tag
// itself is excluded from the search. A blank name changes nothing.
StoreResult<std::shared_ptr<ReceiptTag>> renameTag(const std::shared_ptr<ReceiptTag>& tag,
                                                   const QString& newName, ModelContext& context)
{
    const QString trimmed = foundation::text::trimmedWhiteSpace(newName);
    if (trimmed.isEmpty())
        return tag;
    auto other = existingTag(trimmed, tag, context);
    if (!other)
        return other.error();
    if (*other) {
        mergeTags(tag, *other, context);
        return *other;
    }
    tag->setName(trimmed);
    return tag;
}

void mergeTags(const std::shared_ptr<ReceiptTag>& merged, const std::shared_ptr<ReceiptTag>& kept,
               ModelContext& context)
{
    // Without this check, merging a tag into itself would end by deleting the very tag meant to
    // stay.
    if (merged->id() == kept->id())
        return;

    const QList<std::shared_ptr<Receipt>> receipts = merged->receipts();
    for (const auto& receipt : receipts) {
        QList<std::shared_ptr<ReceiptTag>> tags = receipt->tags();
        // Taking the old tag off before looking for the kept one avoids duplicates: merging A into
        // B turns A, B into B, and A, C into C, B.
        tags.removeIf([&](const std::shared_ptr<ReceiptTag>& t) { return t->id() == merged->id(); });
        const bool hasKept =
            std::any_of(tags.cbegin(), tags.cend(), [&](const auto& t) { return t->id() == kept->id(); });
        if (!hasKept)
            tags.append(kept);
        receipt->setTags(tags);
    }

    // The kept tag's own colour wins; the merged tag's colour only fills a gap.
    if (!kept->colorHex())
        kept->setColorHex(merged->colorHex());

    const QString oldID = idText(*merged);
    const QString newID = idText(*kept);
    if (auto folders = context.fetch<Folder>(FetchDescriptor::of<Folder>())) {
        for (const auto& folder : std::as_const(*folders)) {
            const std::optional<QByteArray> data = folder->filterData();
            if (!data)
                continue;
            // Saved filters hold tag ids inside their data, where no relationship reaches them, so
            // the text itself is rewritten. Folders whose data comes back equal are not touched.
            const QByteArray rewritten = replaceTagID(*data, oldID, newID);
            if (rewritten != *data)
                folder->setFilterData(rewritten);
        }
    }
    if (auto searches = context.fetch<SavedSearch>(FetchDescriptor::of<SavedSearch>())) {
        for (const auto& search : std::as_const(*searches)) {
            const std::optional<QByteArray> data = search->queryData();
            if (!data)
                continue;
            const QByteArray rewritten = replaceTagID(*data, oldID, newID);
            if (rewritten != *data)
                search->setQueryData(rewritten);
        }
    }

    // Last, because the steps above still read the tag's receipts, colour and id.
    context.deleteObject(merged);
}

// Swaps the id wherever it occurs, in either letter case, without parsing the data. Input that
// does not contain it, or is not valid UTF-8, comes back byte for byte; re-encoding undecodable
// bytes would alter them.
QByteArray replaceTagID(const QByteArray& data, const QString& oldIDText, const QString& newIDText)
{
    // An empty search text matches at every position, so replacing it would scatter the new id
    // through the data.
    if (oldIDText.isEmpty())
        return data;
    // Kept whole, a leading byte-order mark included, so that nothing but the
    // ids changes.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(data);
    if (decoder.hasError() || !text.contains(oldIDText, Qt::CaseInsensitive))
        return data;
    text.replace(oldIDText, newIDText, Qt::CaseInsensitive);
    return text.toUtf8();
}

QList<std::shared_ptr<Receipt>> liveReceipts(const Book& book)
{
    QList<std::shared_ptr<Receipt>> live = book.receipts();
    live.removeIf([](const std::shared_ptr<Receipt>& receipt) { return receipt->deletedAt().has_value(); });
    return live;
}

void deleteBook(const std::shared_ptr<Book>& book, const std::shared_ptr<Book>& target, ModelContext& context,
                foundation::Date now)
{
    // With another book as target, every receipt moves, recently deleted ones included. Otherwise
    // only the live ones are handed over for deletion with `now`; those already deleted are left
    // out.
    if (target && target->id() != book->id()) {
        const QList<std::shared_ptr<Receipt>> receipts = book->receipts();
        for (const auto& receipt : receipts)
            receipt->setBook(target);
    } else {
        RecentlyDeleted::moveToRecentlyDeleted(liveReceipts(*book), now);
    }
    context.deleteObject(book);
}

} // namespace qb::core::LibraryActions
