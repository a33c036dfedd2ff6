/*
 * Each fold first moves links and fills gaps on the keeper, and removes the duplicate as its last
 * step, because everything it carries over is read from the duplicate itself. Links between rows
 * are moved as objects, while reading rules and stored filters name rows by id and need their ids
 * rewritten. Two rows may also share one id, so several folds compare pointers or take a separate
 * branch for that case. repointFilters works from a finished id map, so it belongs after the folds
 * that fill the map.
 */
#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/MigrationState.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/ReadingRule.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SavedSearch.h"
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Transfer/SyncMerge.h"
#include "QBCore/Vocabulary/CategoriesTagsBooks.h"
#include "QBCore/Vocabulary/Folders.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Uuid.h"

#include <QSet>

#include <algorithm>

namespace qb::core::SyncMerge {

using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using objectstore::StoreStatus;

namespace {

// Only presence counts, not the value: a keeper holding 0 against a duplicate holding 5 keeps 0.
// With neither set the result stays unset.
template <typename T>
std::optional<T> keeperOr(const std::optional<T>& keeper, const std::optional<T>& duplicate)
{
    return keeper ? keeper : duplicate;
}

// Chosen for links to other rows, where a null pointer plays the part of the unset value.
template <typename Model>
std::shared_ptr<Model> keeperOr(const std::shared_ptr<Model>& keeper, const std::shared_ptr<Model>& duplicate)
{
    return keeper ? keeper : duplicate;
}

// Compares pointers, not ids, so a duplicate that shares the keeper's id is still told apart from
// the keeper.
template <typename Model>
bool holds(const QList<std::shared_ptr<Model>>& list, const std::shared_ptr<Model>& object)
{
    return std::find(list.begin(), list.end(), object) != list.end();
}

// An id missing from the map comes back unchanged. This is a single lookup: with A mapped to B and
// B to C, A gives B, so the map's values must already be the final keepers.
QUuid replaced(const QHash<QUuid, QUuid>& map, const QUuid& id)
{
    return map.value(id, id);
}

// The condition's field decides which map is consulted, so an id is never looked up among rows of
// another kind. References under other fields pass through as they are.
std::optional<QUuid> replacedReference(const SmartCondition& condition, const Replacements& replacements)
{
    if (!condition.reference)
        return std::nullopt;
    switch (condition.field) {
    case SmartCondition::Field::category:
        return replaced(replacements.categories, *condition.reference);
    case SmartCondition::Field::book:
        return replaced(replacements.books, *condition.reference);
    case SmartCondition::Field::tag:
        return replaced(replacements.tags, *condition.reference);
    case SmartCondition::Field::documentType:
        return replaced(replacements.documentTypes, *condition.reference);
    case SmartCondition::Field::card:
        return replaced(replacements.cards, *condition.reference);
    default:
        return condition.reference;
    }
}

// Rebuilds the token with the keeper's id, and calls itself for the members of an anyOf token, so
// nesting of any depth is covered. Members keep their order, and members that become equal are not
// collapsed here: tags A and B with B replaced by A give A twice.
ReceiptFilter::Token repointed(const ReceiptFilter::Token& token, const Replacements& replacements)
{
    using Token = ReceiptFilter::Token;
    switch (token.kind()) {
    case Token::Kind::category:
        return Token::category(replaced(replacements.categories, token.payload<QUuid>()));
    case Token::Kind::book:
        return Token::book(replaced(replacements.books, token.payload<QUuid>()));
    case Token::Kind::tag:
        return Token::tag(replaced(replacements.tags, token.payload<QUuid>()));
    case Token::Kind::documentType:
        return Token::documentType(replaced(replacements.documentTypes, token.payload<QUuid>()));
    case Token::Kind::card:
        return Token::card(replaced(replacements.cards, token.payload<QUuid>()));
    case Token::Kind::condition: {
        // Works on a copy in which only the reference changes, so the rest of the condition
        // survives.
        SmartCondition condition = token.payload<SmartCondition>();
        condition.reference = replacedReference(condition, replacements);
        return Token::condition(condition);
    }
    case Token::Kind::anyOf: {
        QList<Token> members;
        for (const Token& member : token.payload<QList<Token>>())
            members.append(repointed(member, replacements));
        return Token::anyOf(members);
    }
    default:
        return token;
    }
}

// The scope is the one place where the folder replacements are used; tokens and conditions do not
// consult them.
ReceiptFilter::Scope repointed(const ReceiptFilter::Scope& scope, const Replacements& replacements)
{
    using Scope = ReceiptFilter::Scope;
    switch (scope.kind()) {
    case Scope::Kind::category:
        return Scope::category(replaced(replacements.categories, scope.id()));
    case Scope::Kind::book:
        return Scope::book(replaced(replacements.books, scope.id()));
    case Scope::Kind::tag:
        return Scope::tag(replaced(replacements.tags, scope.id()));
    case Scope::Kind::folder:
        return Scope::folder(replaced(replacements.folders, scope.id()));
    default:
        return scope;
    }
}

// The stored filter pointed at the keepers, or nothing to keep the bytes as
// they are.
std::optional<QByteArray> repointedFilter(const std::optional<QByteArray>& data,
                                          const Replacements& replacements)
{
    // Plain folders store no filter and leave here, so the caller can pass every folder without
    // sorting them first.
    if (!data)
        return std::nullopt;
    auto decoded = ReceiptFilter::decoded(*data);
    if (!decoded)
        return std::nullopt;
    // A newer release's filter may hold what this one cannot write back.
    if (decoded->version > ReceiptFilter::newestVersion)
        return std::nullopt;
    // The version has to be checked before this line, since the move takes the contents out of the
    // decoded result.
    ReceiptFilter filter = std::move(decoded).value();
    // Starting from a full copy carries over whatever the filter holds besides its scope and
    // tokens.
    ReceiptFilter changed = filter;
    changed.scope = repointed(filter.scope, replacements);
    changed.tokens.clear();
    for (const ReceiptFilter::Token& token : std::as_const(filter.tokens))
        changed.tokens.append(repointed(token, replacements));
    // Compared before encoding, so a filter that names no replaced row is not rewritten merely
    // because its encoding might come out differently.
    if (changed == filter)
        return std::nullopt;
    // If encoding fails the caller receives nothing and the row keeps its old filter.
    auto encoded = changed.stampedWithVersion().encoded();
    if (!encoded)
        return std::nullopt;
    return std::move(encoded).value();
}

// True when `ancestor` is `folder` or lies above it, walking parents by
// identity and stopping where the chain loops.
bool isWithin(const std::shared_ptr<Folder>& folder, const std::shared_ptr<Folder>& ancestor)
{
    // Without this set a parent chain such as A, B, A would be walked forever. A null folder or a
    // null ancestor gives false.
    QSet<const Folder*> seen;
    for (auto current = folder; current && !seen.contains(current.get()); current = current->parent()) {
        if (current == ancestor)
            return true;
        seen.insert(current.get());
    }
    return false;
}

} // namespace

// The three values are filled one by one, so the keeper may end up with its own import date and
// the duplicate's report. When several duplicates are folded in turn, the first one to supply a
// value wins.
void foldMigrationState(const std::shared_ptr<MigrationState>& keeper,
                        const std::shared_ptr<MigrationState>& duplicate, ModelContext& context)
{
    keeper->setLegacyImportedAt(keeperOr(keeper->legacyImportedAt(), duplicate->legacyImportedAt()));
    keeper->setLegacyModelVersion(keeperOr(keeper->legacyModelVersion(), duplicate->legacyModelVersion()));
    keeper->setReportData(keeperOr(keeper->reportData(), duplicate->reportData()));
    context.deleteObject(duplicate);
}

void foldCategory(const std::shared_ptr<ReceiptCategory>& keeper,
                  const std::shared_ptr<ReceiptCategory>& duplicate, ModelContext& context)
{
    if (!keeper->taxLineRaw())
        keeper->setTaxLineRaw(duplicate->taxLineRaw());
    // A keeper at 100 percent counts as having no choice of its own: 100 against 50 becomes 50,
    // while 80 against 50 stays 80.
    const foundation::Decimal whole(100);
    if (keeper->deductiblePercent() == whole && !(duplicate->deductiblePercent() == whole))
        keeper->setDeductiblePercent(duplicate->deductiblePercent());

    if (keeper->id() != duplicate->id()) {
        // With different ids the delete action receives the keeper as the replacement and finishes
        // the job. The keeper's own values are settled above, while the duplicate can still be
        // read.
        LibraryActions::deleteCategory(duplicate, keeper, false, context);
        return;
    }
    // The delete action treats a replacement of the same id as none, which
    // would strip the receipts of their category and the rules of the id the
    // keeper still has; move the links here instead.
    for (const auto& receipt : duplicate->receipts())
        receipt->setCategory(keeper);
    // Books, merchants and document types hold the category as an object, so sharing an id does
    // not help them: a link left alone would still lead to the row deleted below.
    for (const auto& book : duplicate->defaultForBooks())
        book->setDefaultCategory(keeper);
    for (const auto& merchant : duplicate->defaultForMerchants())
        merchant->setDefaultCategory(keeper);
    for (const auto& type : duplicate->defaultForTypes())
        type->setDefaultCategory(keeper);
    context.deleteObject(duplicate);
}

void foldBook(const std::shared_ptr<Book>& keeper, const std::shared_ptr<Book>& duplicate,
              const QList<std::shared_ptr<ReadingRule>>& rules, ModelContext& context)
{
    // Default links are moved before the delete action runs, while the duplicate can still list
    // who points at it.
    for (const auto& merchant : duplicate->defaultForMerchants())
        merchant->setDefaultBook(keeper);
    for (const auto& type : duplicate->defaultForTypes())
        type->setDefaultBook(keeper);
    keeper->setDefaultCategory(keeperOr(keeper->defaultCategory(), duplicate->defaultCategory()));
    if (keeper->id() == duplicate->id()) {
        // The delete action moves receipts only to a book of another id;
        // with none left it has nothing to put into Recently Deleted.
        for (const auto& receipt : duplicate->receipts())
            receipt->setBook(keeper);
    } else {
        // Rules store the book's id rather than a link, so they are searched and rewritten. With
        // equal ids they already name the keeper, which is why this happens in this branch only.
        for (const auto& rule : rules) {
            if (rule->bookID() == duplicate->id())
                rule->setBookID(keeper->id());
        }
    }
    // Both branches end here. With different ids this call also moves the receipts to the keeper;
    // with equal ids they have been moved above.
    LibraryActions::deleteBook(duplicate, keeper, context, foundation::Date::now());
}

// A receipt tagged with the duplicate and X ends up with X and the keeper; one tagged with both
// keeper and duplicate ends up with the keeper once.
void foldTag(const std::shared_ptr<ReceiptTag>& keeper, const std::shared_ptr<ReceiptTag>& duplicate,
             ModelContext& context)
{
    for (const auto& receipt : duplicate->receipts()) {
        QList<std::shared_ptr<ReceiptTag>> tags = receipt->tags();
        // Removed by identity, because removing by id would also drop a keeper that shares the
        // duplicate's id.
        tags.removeIf([&](const auto& tag) { return tag == duplicate; });
        if (!holds(tags, keeper))
            tags.append(keeper);
        receipt->setTags(tags);
    }
    context.deleteObject(duplicate);
}

void foldMerchant(const std::shared_ptr<Merchant>& keeper, const std::shared_ptr<Merchant>& duplicate,
                  ModelContext& context)
{
    for (const auto& receipt : duplicate->receipts())
        receipt->setMerchant(keeper);
    keeper->setOtherNames(unitedList(keeper->otherNames(), duplicate->otherNames()));
    keeper->setDeclinedNames(unitedList(keeper->declinedNames(), duplicate->declinedNames()));
    // United whichever schedule wins below, so a period skipped on either row stays skipped.
    keeper->setSkippedPeriods(unitedList(keeper->skippedPeriods(), duplicate->skippedPeriods()));
    // The four schedule values are taken together or not at all; filling them singly could join
    // one row's interval to the other's start and give a schedule neither row had. If both recur,
    // the keeper's schedule stays whole.
    if (!keeper->isRecurring() && duplicate->isRecurring()) {
        keeper->setRepeatMonths(duplicate->repeatMonths());
        keeper->setRepeatsFrom(duplicate->repeatsFrom());
        keeper->setRepeatsUntil(duplicate->repeatsUntil());
        keeper->setExpectedDay(duplicate->expectedDay());
    }
    // Pinned on either row means pinned afterwards, so the keeper's own "no" does not win here.
    keeper->setIsPinned(keeper->isPinned() || duplicate->isPinned());
    keeper->setTaxID(keeperOr(keeper->taxID(), duplicate->taxID()));
    keeper->setDefaultCategory(keeperOr(keeper->defaultCategory(), duplicate->defaultCategory()));
    keeper->setDefaultBook(keeperOr(keeper->defaultBook(), duplicate->defaultBook()));
    keeper->setDefaultTaxRate(keeperOr(keeper->defaultTaxRate(), duplicate->defaultTaxRate()));
    keeper->setDefaultNotes(keeperOr(keeper->defaultNotes(), duplicate->defaultNotes()));
    keeper->setDefaultAmount(keeperOr(keeper->defaultAmount(), duplicate->defaultAmount()));
    keeper->setDefaultIsBusiness(keeperOr(keeper->defaultIsBusiness(), duplicate->defaultIsBusiness()));
    context.deleteObject(duplicate);
}

void foldDocumentType(const std::shared_ptr<DocumentType>& keeper,
                      const std::shared_ptr<DocumentType>& duplicate, ModelContext& context)
{
    for (const auto& receipt : duplicate->receipts())
        receipt->setDocumentType(keeper);
    for (const auto& field : duplicate->fields()) {
        // By identity: a duplicate that shares the keeper's id would
        // otherwise pass for the keeper and take the field's link with it.
        QList<std::shared_ptr<DocumentType>> types = field->documentTypes();
        if (!holds(types, keeper)) {
            types.append(keeper);
            // Written only when the keeper was added, so fields that already list it are left
            // untouched. The duplicate is not taken out of the list here.
            field->setDocumentTypes(types);
        }
    }
    keeper->setDefaultCategory(keeperOr(keeper->defaultCategory(), duplicate->defaultCategory()));
    keeper->setDefaultBook(keeperOr(keeper->defaultBook(), duplicate->defaultBook()));
    context.deleteObject(duplicate);
}

void foldCustomField(const std::shared_ptr<CustomField>& keeper,
                     const std::shared_ptr<CustomField>& duplicate, ModelContext& context)
{
    // Values are attached to the keeper before the duplicate field is deleted, so they no longer
    // depend on it.
    for (const auto& value : duplicate->values())
        value->setField(keeper);
    QList<std::shared_ptr<DocumentType>> types = keeper->documentTypes();
    const qsizetype before = types.size();
    // Types are compared by id here, and against the growing list, so one id is added at most
    // once. A keeper with A and a duplicate with A and B give A and B; the size going from 1 to 2
    // is what triggers the write below.
    for (const auto& type : duplicate->documentTypes()) {
        const bool known = std::any_of(types.begin(), types.end(),
                                       [&](const auto& each) { return each->id() == type->id(); });
        if (!known)
            types.append(type);
    }
    if (types.size() != before)
        keeper->setDocumentTypes(types);
    // A field shown without a type on either row stays shown.
    keeper->setShowsWithoutType(keeper->showsWithoutType() || duplicate->showsWithoutType());
    context.deleteObject(duplicate);
}

void foldFolder(const std::shared_ptr<Folder>& keeper, const std::shared_ptr<Folder>& duplicate,
                ModelContext& context)
{
    // Holding the list in a local value keeps the loop below independent of the folder links it
    // changes.
    const QList<std::shared_ptr<Receipt>> receipts = duplicate->receipts();
    if (keeper->id() != duplicate->id()) {
        Folders::addReceipts(receipts, keeper);
    } else if (!keeper->filterData()) {
        // The action files by id, so a duplicate of the keeper's id would
        // count as the keeper itself and its receipts would lose the folder.
        for (const auto& receipt : receipts) {
            QList<std::shared_ptr<Folder>> folders = receipt->folders();
            if (!holds(folders, keeper)) {
                folders.append(keeper);
                receipt->setFolders(folders);
            }
        }
    }
    // A keeper inside the duplicate first takes the duplicate's place, so
    // that moving the duplicate's children under it forms no loop.
    if (isWithin(keeper, duplicate)) {
        // With P above D, D above C and C above K, folding D into K first puts K under P and then
        // C under K, giving P, K, C. If D's parent itself lies within K, as in a looped chain, K
        // goes to the top level instead.
        const auto parent = duplicate->parent();
        keeper->setParent(parent && !isWithin(parent, keeper) ? parent : nullptr);
    }
    for (const auto& child : duplicate->children()) {
        // The keeper may itself be listed as a child of the duplicate, and must not become its own
        // parent.
        if (child != keeper)
            child->setParent(keeper);
    }
    context.deleteObject(duplicate);
}

void foldCard(const std::shared_ptr<PaymentCard>& keeper, const std::shared_ptr<PaymentCard>& duplicate,
              ModelContext& context)
{
    // A keeper with 1234 and a duplicate with 1234 and 5678 end with 1234 and 5678, the keeper's
    // entries staying in front.
    keeper->setLastFours(unitedList(keeper->lastFours(), duplicate->lastFours()));
    context.deleteObject(duplicate);
}

// The result counts deletions only, so it is 0 when receipts were merely given new ids, just as it
// is for a group of fewer than two.
qint64 settleSharedID(const QList<std::shared_ptr<Receipt>>& receipts, ModelContext& context)
{
    if (receipts.size() < 2)
        return 0;
    const bool allImported = std::all_of(receipts.begin(), receipts.end(),
                                         [](const auto& receipt) { return receipt->importedAt(); });
    if (allImported) {
        QList<std::shared_ptr<Receipt>> byImport = receipts;
        // Reading the import dates without a check is allowed only because allImported has been
        // established.
        std::stable_sort(byImport.begin(), byImport.end(),
                         [](const auto& a, const auto& b) { return *a->importedAt() < *b->importedAt(); });
        // After sorting, comparing the first two is enough to show a strict first. Imports at
        // 10:00, 10:05 and 10:05 keep the first and return 2; imports at 10:00, 10:00 and 10:05
        // delete nothing and go on to new ids.
        if (*byImport[0]->importedAt() < *byImport[1]->importedAt()) {
            for (qsizetype i = 1; i < byImport.size(); ++i)
                context.deleteObject(byImport[i]);
            return byImport.size() - 1;
        }
    }
    // None can be told to be the copy: all stay. One keeps the id, so that
    // what names it (a selection, an index entry, a filter) still finds a
    // receipt; the earliest created, then the earliest imported, is the one
    // every Mac picks.
    QList<std::shared_ptr<Receipt>> byCreation = receipts;
    std::stable_sort(byCreation.begin(), byCreation.end(), [](const auto& a, const auto& b) {
        if (a->createdAt() != b->createdAt())
            return a->createdAt() < b->createdAt();
        // For equal creation times a receipt that was never imported goes before an imported one.
        // Two that were never imported compare as equal and keep their input order.
        const bool aImported = a->importedAt().has_value();
        if (aImported != b->importedAt().has_value())
            return !aImported;
        return aImported && *a->importedAt() < *b->importedAt();
    });
    // Starts at 1 so that the first receipt keeps the shared id.
    for (qsizetype i = 1; i < byCreation.size(); ++i)
        byCreation[i]->setId(foundation::uuid::make());
    return 0;
}

StoreStatus repointFilters(const Replacements& replacements, ModelContext& context)
{
    // Both fetches come before the first change, so a failure in either leaves every filter as it
    // was.
    auto folders = context.fetch<Folder>(FetchDescriptor::of<Folder>());
    if (!folders)
        return folders.error();
    auto searches = context.fetch<SavedSearch>(FetchDescriptor::of<SavedSearch>());
    if (!searches)
        return searches.error();
    for (const auto& folder : std::as_const(*folders)) {
        // The setter is called only when a filter really changed, so other rows are not modified.
        if (auto data = repointedFilter(folder->filterData(), replacements))
            folder->setFilterData(*data);
    }
    for (const auto& search : std::as_const(*searches)) {
        if (auto data = repointedFilter(search->queryData(), replacements))
            search->setQueryData(*data);
    }
    return {};
}

} // namespace qb::core::SyncMerge
