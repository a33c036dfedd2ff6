/*
 * Finds rows of a library that stand for the same thing and folds each set into one kept row. A
 * key function turns a row into text, groupsBy collects rows with equal keys, and foldGroups takes
 * the first member of each group as keeper and hands it the others one at a time. mergeDuplicates
 * runs these steps kind by kind on one ModelContext, after preloadLists has loaded the
 * relationship lists they need. Ids of removed rows gather in a Replacements value, which
 * repointFilters receives at the end. Ordering by id text makes the choice of keeper independent
 * of fetch order wherever ids differ.
 */
#include "QBCore/Transfer/SyncMerge.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/MigrationState.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/ReadingRule.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/TaxIDValidator.h"
#include "QBCore/Queries/SplitWords.h"
#include "QBCore/Queries/TextMatching.h"
#include "QBCore/Vocabulary/Folders.h"

#include "Platform/Foundation/Uuid.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace qb::core::SyncMerge {

using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using objectstore::SortDescriptor;
using objectstore::StoreResult;

namespace {

QString idText(const QUuid& id)
{
    return foundation::uuid::toString(id);
}

// An absent id becomes empty text, so two rules that both lack a category or book agree in that
// part of their key.
QString optionalIDText(const std::optional<QUuid>& id)
{
    return id ? idText(*id) : QString();
}

// Rows with equal keys, in the order this namespace promises: members by id
// text, groups by their first member's id text. Keys are compared in their
// composed form, so canonically equivalent texts are one key.
template <typename Model, typename KeyOf>
QList<QList<std::shared_ptr<Model>>> groupsBy(const QList<std::shared_ptr<Model>>& rows, KeyOf keyOf)
{
    // Maps a key to the index of its list in `lists`, which keeps the groups in order of first
    // appearance until they are sorted below.
    QHash<QString, qsizetype> listOfKey;
    QList<QList<std::pair<QString, std::shared_ptr<Model>>>> lists;
    for (const auto& row : rows) {
        const std::optional<QString> key = keyOf(*row);
        // A row without a key takes part in no group and so is never merged through this function.
        if (!key)
            continue;
        const QString composed = key->normalized(QString::NormalizationForm_C);
        auto found = listOfKey.constFind(composed);
        if (found == listOfKey.constEnd()) {
            // The size before the new list is added is the index that list is about to get, so the
            // insertion must come before emplace_back.
            found = listOfKey.insert(composed, lists.size());
            lists.emplace_back();
        }
        // The id text is stored beside the row so that sorting doesn't format it again for each
        // comparison.
        lists[*found].append(std::make_pair(idText(row->id()), row));
    }

    QList<QList<std::pair<QString, std::shared_ptr<Model>>>> groups;
    for (auto& list : lists) {
        // A key held by one row has nothing to merge. Dropping such lists here means that each
        // returned group has a first member and at least one duplicate.
        if (list.size() < 2)
            continue;
        // Rows with the same id text keep their fetch order, because the sort is stable.
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        groups.append(std::move(list));
    }
    // For example, rows D and A with key x and rows C and B with key y give the groups [A, D] and
    // [B, C], whatever order they came in.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a.first().first < b.first().first; });

    QList<QList<std::shared_ptr<Model>>> result;
    result.reserve(groups.size());
    for (const auto& group : std::as_const(groups)) {
        QList<std::shared_ptr<Model>> members;
        members.reserve(group.size());
        for (const auto& [id, row] : group)
            members.append(row);
        result.append(std::move(members));
    }
    return result;
}

// Treats empty text like an absent value. Otherwise all rows with an empty id from elsewhere would
// share one key and be merged into one.
std::optional<QString> storedKey(const std::optional<QString>& value)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    return *value;
}

// Names are compared in folded form. The test for emptiness comes after folding, so a name of
// which folding leaves nothing gives no key either.
std::optional<QString> nameKey(const QString& name)
{
    QString key = foldForMatching(name);
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

// The exact instant as text; equal dates give equal texts.
QString dateKey(const std::optional<foundation::Date>& date)
{
    // Seventeen significant digits are enough to tell any two different doubles apart, so nearly
    // equal dates don't collapse into one key. Receipts without a date share the empty text and
    // can still match.
    return date ? QString::number(date->timeIntervalSinceReferenceDate(), 'g', 17) : QString();
}

template <typename Model>
StoreResult<QList<std::shared_ptr<Model>>>
fetchAll(ModelContext& context, std::optional<objectstore::Predicate> predicate = std::nullopt,
         std::vector<SortDescriptor> sortBy = {})
{
    return context.fetch<Model>(FetchDescriptor::of<Model>(std::move(predicate), std::move(sortBy)));
}

// The receipts brought over from another library, Recently Deleted
// included, with only what their key and keeper order read ahead.
FetchDescriptor importedFetch()
{
    // The predicate lets an empty legacy id through; storedKey in receiptGroups leaves those
    // receipts out.
    FetchDescriptor descriptor = FetchDescriptor::of<Receipt>(
        Expression::notNil(Expression::root().member(QStringLiteral("legacyID"))));
    // These are the fields that receiptGroups and receiptKeeperOrder read. A field that either
    // comes to use belongs in this list too, to be read ahead with the others.
    descriptor.propertiesToFetch = QStringList{QStringLiteral("id"),         QStringLiteral("legacyID"),
                                               QStringLiteral("total"),      QStringLiteral("purchaseDate"),
                                               QStringLiteral("importedAt"), QStringLiteral("deletedAt")};
    return descriptor;
}

// Every receipt, Recently Deleted included, with only what decides whether
// receipts share an id read ahead.
FetchDescriptor identityFetch()
{
    FetchDescriptor descriptor = FetchDescriptor::of<Receipt>();
    descriptor.propertiesToFetch = QStringList{QStringLiteral("id"), QStringLiteral("createdAt"),
                                               QStringLiteral("importedAt"), QStringLiteral("deletedAt")};
    return descriptor;
}

// Folds every duplicate of every group into its keeper, recording each
// removed id against its keeper's; the number of rows removed.
template <typename Model, typename Fold>
qint64 foldGroups(const QList<QList<std::shared_ptr<Model>>>& groups, QHash<QUuid, QUuid>* replaced,
                  Fold fold)
{
    qint64 removed = 0;
    for (const auto& group : groups) {
        // The keeper is simply the first member, so the order inside a group decides which row
        // survives.
        const std::shared_ptr<Model>& keeper = group.first();
        for (qsizetype i = 1; i < group.size(); ++i) {
            const std::shared_ptr<Model>& duplicate = group[i];
            // Recorded before the fold, while the duplicate is still untouched. Rows that share an
            // id are skipped, as the entry would only map the id to itself. Callers pass nullptr
            // for kinds whose ids aren't collected in Replacements.
            if (replaced && duplicate->id() != keeper->id())
                replaced->insert(duplicate->id(), keeper->id());
            fold(keeper, duplicate);
            ++removed;
        }
    }
    return removed;
}

// Reads, before the first change, the relationship lists that the steps
// walk or that deleting a receipt clears, and keeps their objects alive for
// the run (the context holds objects only while someone does). Loading a
// list costs in proportion to the unsaved changes the context holds at that
// moment, so lists first read late in a large merge made the later steps
// quadratic. A loaded list is kept current by the context, so reading it
// early changes no result. Fetch failures are left to the steps.
struct Preloaded {
    // Nothing reads this list; it exists for the ownership it holds. An object may be in it
    // several times, which does no harm.
    std::vector<std::shared_ptr<objectstore::PersistentModel>> held;
    // The two receipt fetches, kept for their steps (see liveOnly).
    StoreResult<QList<std::shared_ptr<Receipt>>> imported = QList<std::shared_ptr<Receipt>>();
    StoreResult<QList<std::shared_ptr<Receipt>>> identities = QList<std::shared_ptr<Receipt>>();
};

// A fetch made before the first change, as the same fetch would give it now:
// the steps before change no field either fetch tests or reads ahead, and
// only delete receipts, so leaving out the deleted ones is all it takes.
StoreResult<QList<std::shared_ptr<Receipt>>>
liveOnly(const StoreResult<QList<std::shared_ptr<Receipt>>>& fetched)
{
    // A failed early fetch surfaces here, when its step is reached, and not during preloading.
    if (!fetched)
        return fetched.error();
    QList<std::shared_ptr<Receipt>> live;
    live.reserve(fetched->size());
    for (const auto& receipt : *fetched) {
        if (!receipt->isDeleted())
            live.append(receipt);
    }
    return live;
}

// Groups rows with the same functions as the steps, so that the lists loaded are those of the rows
// to be folded. A failed fetch of categories, tags or folders is passed over, since the step
// fetches again and reports its own error; the two receipt fetches keep their error in the result.
Preloaded preloadLists(ModelContext& context)
{
    Preloaded preloaded;
    auto& held = preloaded.held;
    auto duplicatesOf = [&](const auto& groups, const auto& visit) {
        for (const auto& group : groups) {
            // Starts at 1 as foldGroups does: the keeper at index 0 isn't visited.
            for (qsizetype i = 1; i < group.size(); ++i) {
                held.push_back(group[i]);
                visit(*group[i]);
            }
        }
    };
    auto hold = [&](const auto& objects) {
        for (const auto& object : objects)
            held.push_back(object);
        // Returned by value because callers pass temporary lists and loop over the result; a
        // reference would outlive the temporary it refers to.
        return objects;
    };
    // Calling each getter is what loads its list.
    auto cleared = [&](const Receipt& receipt) {
        hold(receipt.tags());
        hold(receipt.folders());
        hold(receipt.attachments());
        hold(receipt.customValues());
        hold(receipt.refunds());
    };
    if (auto categories = fetchAll<ReceiptCategory>(context))
        duplicatesOf(categoryGroups(*categories),
                     [&](const ReceiptCategory& category) { hold(category.receipts()); });
    if (auto tags = fetchAll<ReceiptTag>(context)) {
        duplicatesOf(tagGroups(*tags), [&](const ReceiptTag& tag) {
            // Goes one level further than for categories: the tag's receipts are loaded, and then
            // the tag list of each of those receipts.
            for (const auto& receipt : hold(tag.receipts()))
                hold(receipt->tags());
        });
    }
    if (auto folders = fetchAll<Folder>(context)) {
        duplicatesOf(folderGroups(*folders), [&](const Folder& folder) {
            for (const auto& receipt : hold(folder.receipts()))
                hold(receipt->folders());
            // Folders also have children, which are loaded along with the receipts.
            hold(folder.children());
        });
    }
    preloaded.imported = context.fetch<Receipt>(importedFetch());
    if (preloaded.imported)
        duplicatesOf(receiptGroups(*preloaded.imported), cleared);
    preloaded.identities = context.fetch<Receipt>(identityFetch());
    if (preloaded.identities) {
        for (const auto& sharing : receiptsByID(*preloaded.identities)) {
            if (sharing.size() > 1) {
                // All receipts sharing an id are loaded, the first included, because no keeper is
                // chosen here; settleSharedID gets the whole set.
                for (const auto& receipt : hold(sharing))
                    cleared(*receipt);
            }
        }
    }
    return preloaded;
}

} // namespace

// Has to test every map of Replacements that mergeDuplicates fills. If one were left out, a run
// that replaced ids of that kind alone would skip repointFilters.
bool Replacements::isEmpty() const
{
    return categories.isEmpty() && books.isEmpty() && tags.isEmpty() && documentTypes.isEmpty() &&
           folders.isEmpty() && cards.isEmpty();
}

// The first identity present wins: seed key, then legacy id, then folded name. The prefix keeps
// the kinds apart, so a seed key "food" and a legacy id "food" give "seed:food" and "legacy:food"
// and don't match.
QString categoryKey(const ReceiptCategory& category)
{
    if (const std::optional<QString> seedKey = category.seedKey())
        return QStringLiteral("seed:") + *seedKey;
    if (const std::optional<QString> legacyID = category.legacyID())
        return QStringLiteral("legacy:") + *legacyID;
    return QStringLiteral("name:") + foldForMatching(category.name());
}

// Both name and tax id digits must agree. With a folded name "cafe", a merchant whose digits are
// 123 has the key "cafe|123" and one without a tax id "cafe|", so these two stay separate.
QString merchantKey(const Merchant& merchant)
{
    return foldForMatching(merchant.name()) + u'|' +
           TaxIDValidator::digitsOnly(merchant.taxID().value_or(QString()));
}

// Rules match when they have the same words and the same target, whatever the spacing between the
// words. The merchant name enters as stored, without folding.
QString readingRuleKey(const ReadingRule& rule)
{
    // Trimming before the split changes no word.
    return splitWords(foldForMatching(rule.text())).join(u' ') + u'|' +
           rule.merchantName().value_or(QString()) + u'|' + rule.targetRaw() + u'|' +
           optionalIDText(rule.categoryID()) + u'|' + optionalIDText(rule.bookID());
}

// A strict ordering in which the receipt to keep comes first: live before deleted, then no import
// date before any, then the earlier import, then the smaller id text. For example, a live receipt
// imported yesterday comes before a deleted one imported last year.
bool receiptKeeperOrder(const Receipt& a, const Receipt& b)
{
    const bool aDeleted = a.deletedAt().has_value();
    const bool bDeleted = b.deletedAt().has_value();
    if (aDeleted != bDeleted)
        return !aDeleted;
    const foundation::Date aImported = a.importedAt().value_or(foundation::Date::distantPast());
    const foundation::Date bImported = b.importedAt().value_or(foundation::Date::distantPast());
    // An absent import date is earlier than every stored one, the distant
    // past included.
    const bool aAbsent = !a.importedAt().has_value();
    const bool bAbsent = !b.importedAt().has_value();
    if (aAbsent != bAbsent)
        return aAbsent;
    if (aImported != bImported)
        return aImported < bImported;
    return idText(a.id()) < idText(b.id());
}

QList<QList<std::shared_ptr<ReceiptCategory>>>
categoryGroups(const QList<std::shared_ptr<ReceiptCategory>>& categories)
{
    return groupsBy(categories, [](const ReceiptCategory& category) -> std::optional<QString> {
        return categoryKey(category);
    });
}

// Only the legacy id counts, so two books that merely have the same name are not merged.
QList<QList<std::shared_ptr<Book>>> bookGroups(const QList<std::shared_ptr<Book>>& books)
{
    return groupsBy(books, [](const Book& book) { return storedKey(book.legacyID()); });
}

QList<QList<std::shared_ptr<ReceiptTag>>> tagGroups(const QList<std::shared_ptr<ReceiptTag>>& tags)
{
    return groupsBy(tags, [](const ReceiptTag& tag) { return nameKey(tag.name()); });
}

QList<QList<std::shared_ptr<Merchant>>> merchantGroups(const QList<std::shared_ptr<Merchant>>& merchants)
{
    return groupsBy(merchants,
                    [](const Merchant& merchant) -> std::optional<QString> { return merchantKey(merchant); });
}

QList<QList<std::shared_ptr<Receipt>>> receiptGroups(const QList<std::shared_ptr<Receipt>>& receipts)
{
    // Copies of one imported receipt agree in total and date; receipts that
    // differ there are different receipts, whatever their legacy id says.
    auto groups = groupsBy(receipts, [](const Receipt& receipt) -> std::optional<QString> {
        const std::optional<QString> legacyID = storedKey(receipt.legacyID());
        if (!legacyID)
            return std::nullopt;
        // The separator keeps the parts from running together: without it, legacy id "1" with
        // total "23" and legacy id "12" with total "3" would both begin "123".
        return *legacyID + u'\x1f' + receipt.total().toString() + u'\x1f' + dateKey(receipt.purchaseDate());
    });
    for (auto& group : groups) {
        // Replaces the id order inside each group, because the keeper must be the first by
        // receiptKeeperOrder. The groups themselves stay ordered by their smallest id text, which
        // may belong to a duplicate.
        std::stable_sort(group.begin(), group.end(),
                         [](const auto& a, const auto& b) { return receiptKeeperOrder(*a, *b); });
    }
    return groups;
}

QList<QList<std::shared_ptr<DocumentType>>>
documentTypeGroups(const QList<std::shared_ptr<DocumentType>>& types)
{
    return groupsBy(types, [](const DocumentType& type) { return storedKey(type.sourceID()); });
}

QList<QList<std::shared_ptr<CustomField>>>
customFieldGroups(const QList<std::shared_ptr<CustomField>>& fields)
{
    return groupsBy(fields, [](const CustomField& field) { return storedKey(field.sourceID()); });
}

QList<QList<std::shared_ptr<Folder>>> folderGroups(const QList<std::shared_ptr<Folder>>& folders)
{
    return groupsBy(folders, [](const Folder& folder) -> std::optional<QString> {
        const std::optional<QString> key = storedKey(folder.sourceID());
        // Folders whose source id begins with the saved search prefix get no key, so equal ids
        // among them never lead to a merge.
        if (!key || key->startsWith(Folders::savedSearchPrefix))
            return std::nullopt;
        return key;
    });
}

QList<QList<std::shared_ptr<PaymentCard>>> cardGroups(const QList<std::shared_ptr<PaymentCard>>& cards)
{
    return groupsBy(cards, [](const PaymentCard& card) { return nameKey(card.name()); });
}

QList<QList<std::shared_ptr<ReadingRule>>> readingRuleGroups(const QList<std::shared_ptr<ReadingRule>>& rules)
{
    return groupsBy(rules,
                    [](const ReadingRule& rule) -> std::optional<QString> { return readingRuleKey(rule); });
}

// Keeps the keeper's items first and in their order, then adds the duplicate's items that match
// none of them in folded form.
QStringList unitedList(const QStringList& keeper, const QStringList& duplicate)
{
    QSet<QString> keeperForms;
    for (const QString& item : keeper)
        keeperForms.insert(foldForMatching(item));
    QStringList united = keeper;
    for (const QString& item : duplicate) {
        // Only the keeper's items are tested against, so repeats within the duplicate are kept:
        // [a] and [a, b, b] give [a, b, b].
        if (!keeperForms.contains(foldForMatching(item)))
            united.append(item);
    }
    return united;
}

// Unlike groupsBy, this includes ids that occur once, so callers test the size of each list.
// Within a list the receipts keep the order of the input.
QHash<QUuid, QList<std::shared_ptr<Receipt>>> receiptsByID(const QList<std::shared_ptr<Receipt>>& receipts)
{
    QHash<QUuid, QList<std::shared_ptr<Receipt>>> byID;
    byID.reserve(receipts.size());
    for (const auto& receipt : receipts)
        byID[receipt->id()].append(receipt);
    return byID;
}

// Returns the number of rows removed, or the first error of a fetch or of repointFilters. An error
// ends the run where it occurs, with the changes of earlier steps already made in the context;
// this function itself neither saves nor undoes them.
StoreResult<qint64> mergeDuplicates(ModelContext& context)
{
    qint64 removed = 0;
    Replacements replacements;
    // Must stay ahead of the first deletion and in scope until the return, since it keeps the
    // loaded objects alive for all the steps.
    const Preloaded preloaded = preloadLists(context);
    const std::vector<SortDescriptor> oldestFirst{{QStringLiteral("createdAt"), true}};

    auto settings = fetchAll<LibrarySettings>(context, std::nullopt, oldestFirst);
    if (!settings)
        return settings.error();
    // The oldest settings row stays and the others are deleted without folding. With three rows,
    // two go; with none or one, the loop doesn't run.
    for (qsizetype i = 1; i < settings->size(); ++i) {
        context.deleteObject(settings->at(i));
        ++removed;
    }

    auto states = fetchAll<MigrationState>(context, std::nullopt, oldestFirst);
    if (!states)
        return states.error();
    // Migration states, by contrast, are each folded into the oldest one.
    for (qsizetype i = 1; i < states->size(); ++i) {
        foldMigrationState(states->first(), states->at(i), context);
        ++removed;
    }

    auto categories = fetchAll<ReceiptCategory>(context);
    if (!categories)
        return categories.error();
    removed += foldGroups(
        categoryGroups(*categories), &replacements.categories,
        [&](const auto& keeper, const auto& duplicate) { foldCategory(keeper, duplicate, context); });

    auto books = fetchAll<Book>(context);
    if (!books)
        return books.error();
    if (const auto groups = bookGroups(*books); !groups.isEmpty()) {
        // Fetched once for all folds, and only when there are books to merge, because foldBook
        // needs the reading rules.
        auto rules = fetchAll<ReadingRule>(context);
        if (!rules)
            return rules.error();
        removed += foldGroups(groups, &replacements.books, [&](const auto& keeper, const auto& duplicate) {
            foldBook(keeper, duplicate, *rules, context);
        });
    }

    auto tags = fetchAll<ReceiptTag>(context);
    if (!tags)
        return tags.error();
    removed +=
        foldGroups(tagGroups(*tags), &replacements.tags,
                   [&](const auto& keeper, const auto& duplicate) { foldTag(keeper, duplicate, context); });

    auto merchants = fetchAll<Merchant>(context);
    if (!merchants)
        return merchants.error();
    removed +=
        foldGroups(merchantGroups(*merchants), nullptr, [&](const auto& keeper, const auto& duplicate) {
            foldMerchant(keeper, duplicate, context);
        });

    // Uses the early fetch again rather than asking the store in the middle of the changes.
    auto imported = liveOnly(preloaded.imported);
    if (!imported)
        return imported.error();
    // Copies of one imported receipt are deleted as they are: the kept copy
    // already holds everything the import brought.
    removed += foldGroups(receiptGroups(*imported), nullptr,
                          [&](const auto&, const auto& duplicate) { context.deleteObject(duplicate); });

    auto types = fetchAll<DocumentType>(context);
    if (!types)
        return types.error();
    removed += foldGroups(
        documentTypeGroups(*types), &replacements.documentTypes,
        [&](const auto& keeper, const auto& duplicate) { foldDocumentType(keeper, duplicate, context); });

    auto fields = fetchAll<CustomField>(context);
    if (!fields)
        return fields.error();
    removed +=
        foldGroups(customFieldGroups(*fields), nullptr, [&](const auto& keeper, const auto& duplicate) {
            foldCustomField(keeper, duplicate, context);
        });

    auto folders = fetchAll<Folder>(context);
    if (!folders)
        return folders.error();
    removed += foldGroups(
        folderGroups(*folders), &replacements.folders,
        [&](const auto& keeper, const auto& duplicate) { foldFolder(keeper, duplicate, context); });

    // Filtered only now, so receipts deleted by the imported step no longer count. If that step
    // removed one of two receipts sharing an id, the other is alone here and is left as it is.
    auto receipts = liveOnly(preloaded.identities);
    if (!receipts)
        return receipts.error();
    const auto byID = receiptsByID(*receipts);
    // The sizes differ exactly when some id occurs more than once: five receipts with four
    // distinct ids mean that two share one.
    if (byID.size() != receipts->size()) {
        for (const auto& sharing : byID) {
            if (sharing.size() > 1)
                removed += settleSharedID(sharing, context);
        }
    }

    auto cards = fetchAll<PaymentCard>(context);
    if (!cards)
        return cards.error();
    removed +=
        foldGroups(cardGroups(*cards), &replacements.cards,
                   [&](const auto& keeper, const auto& duplicate) { foldCard(keeper, duplicate, context); });

    // Comes after the category and book steps because readingRuleKey contains both ids; any change
    // those folds make to a rule's ids is then part of the comparison.
    auto rules = fetchAll<ReadingRule>(context);
    if (!rules)
        return rules.error();
    removed += foldGroups(readingRuleGroups(*rules), nullptr,
                          [&](const auto&, const auto& duplicate) { context.deleteObject(duplicate); });

    // Waits until every map is filled, so that the filters are gone through once with all replaced
    // ids together.
    if (!replacements.isEmpty()) {
        if (const auto status = repointFilters(replacements, context); !status.ok())
            return status.error();
    }
    return removed;
}

} // namespace qb::core::SyncMerge
