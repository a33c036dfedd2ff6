/*
 * Supports managing merchants, tags and their lists: it remembers names of deleted merchants in
 * the defaults, computes orders, free names and counts, and keeps stored filters in step with
 * merges. Names are compared through `foldForMatching`, so remembered names, filter texts and
 * receipt names share one key form. `remember` adds to the set that `read` returns;
 * `linkReceiptsForPane` passes that set to the linking, and `receiptsNeedLinking` takes such a set
 * to tell beforehand whether linking has work. Changed filters are set on the objects in the
 * context, with no save made here.
 */
#include "ManagedVocabulary.h"

#include "CategoriesTagsBooks.h"

#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SavedSearch.h"
#include "QBCore/Model/StoredStringList.h"
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Queries/TextMatching.h"

#include "Platform/ObjectStore/FetchDescriptor.h"

#include <QVariantList>

#include <algorithm>

namespace qb::core {

namespace DeletedMerchantNames {

// Entries are taken as stored, without folding them again; an entry that is not a string is
// skipped, and a missing list gives an empty set.
QSet<QString> read(const foundation::Defaults& defaults)
{
    QSet<QString> names;
    const std::optional<QVariantList> stored = defaults.list(key.toString());
    if (!stored)
        return names;
    for (const QVariant& entry : *stored) {
        if (entry.typeId() == QMetaType::QString)
            names.insert(entry.toString());
    }
    return names;
}

// Adds to the names already stored instead of replacing them. The merchant's other names are
// remembered as well, since a receipt may carry any of them.
void remember(const Merchant& merchant, foundation::Defaults& defaults)
{
    QSet<QString> names = read(defaults);
    names.insert(foldForMatching(merchant.name()));
    for (const QString& other : merchant.otherNames())
        names.insert(foldForMatching(other));
    // A QSet has no defined order; sorting makes the same names give the same stored list.
    QStringList sorted(names.cbegin(), names.cend());
    std::sort(sorted.begin(), sorted.end());
    QVariantList list;
    list.reserve(sorted.size());
    for (const QString& name : std::as_const(sorted))
        list.append(name);
    defaults.setValue(key.toString(), list);
}

} // namespace DeletedMerchantNames

namespace VocabularyLists {

// `foldedFilter` must already be folded, because only `name` is folded here. An empty filter lets
// every name pass.
bool passesFilter(QStringView name, const QString& foldedFilter)
{
    return foldedFilter.isEmpty() || foldForMatching(name).contains(foldedFilter);
}

qint64 nextSortOrder(const QList<qint64>& orders)
{
    if (orders.isEmpty())
        return 1;
    // One above the largest, so gaps are not reused: orders 1 and 5 give 6.
    return *std::max_element(orders.cbegin(), orders.cend()) + 1;
}

// Gives the old positions in their new order, each from 0 to `count` - 1 exactly once.
// `destination` refers to the list before the move. With 5 items, sources 3 and 0 and destination
// 2, the moving items are 0, 3 and the staying ones 1, 2, 4; only 1 lies before 2, so the result
// is 1, 0, 3, 2, 4.
QList<int> movedPositions(int count, const QList<int>& sources, int destination)
{
    QList<int> moving;
    for (int source : sources) {
        // Positions outside the list and repeated ones are dropped; either would break the
        // one-to-one order.
        if (source >= 0 && source < count && !moving.contains(source))
            moving.append(source);
    }
    // The moved items keep their order in the list, whatever order `sources` names them in.
    std::sort(moving.begin(), moving.end());
    QList<int> staying;
    for (int i = 0; i < count; ++i) {
        if (!moving.contains(i))
            staying.append(i);
    }
    // The moved items go where `destination` stood, counted among the items
    // that stay: those before it stay before them.
    const auto before = std::count_if(staying.cbegin(), staying.cend(),
                                      [destination](int position) { return position < destination; });
    QList<int> order = staying.mid(0, before);
    order.append(moving);
    order.append(staying.mid(before));
    return order;
}

QString freeTagName(const QString& base, objectstore::ModelContext& context)
{
    QString candidate = base;
    for (qint64 number = 2;; ++number) {
        const auto existing = LibraryActions::existingTag(candidate, nullptr, context);
        // A failed lookup ends the search as well; otherwise a store that keeps failing would keep
        // the loop running.
        if (!existing.ok() || !*existing)
            return candidate;
        // Built from `base` each time, so "Food" leads to "Food 2" and then "Food 3", not "Food 2
        // 3".
        candidate = base + u' ' + QString::number(number);
    }
}

qint64 liveReceiptCount(const ReceiptTag& tag)
{
    qint64 live = 0;
    for (const auto& receipt : tag.receipts()) {
        if (!receipt->deletedAt())
            ++live;
    }
    return live;
}

qint64 liveReceiptCount(const QList<std::shared_ptr<ReceiptTag>>& tags)
{
    // Collected by id, so a receipt under several of the tags counts once: tags holding A, B and
    // B, C give 3, not 4.
    QSet<QUuid> live;
    for (const auto& tag : tags) {
        for (const auto& receipt : tag->receipts()) {
            if (!receipt->deletedAt())
                live.insert(receipt->id());
        }
    }
    return live.size();
}

namespace {

using Token = ReceiptFilter::Token;

// The token with its merchant texts that fold to one of `oldKeys` replaced;
// `changed` is set when one was.
Token repointed(const Token& token, const QSet<QString>& oldKeys, const QString& newName, bool& changed)
{
    // `changed` is only ever set, never cleared, so one flag can be passed through all tokens of a
    // filter and the nested calls. The whole folded text must equal a key: the key of "Acme" does
    // not touch "Acme Shop".
    switch (token.kind()) {
    case Token::Kind::merchant:
        if (oldKeys.contains(foldForMatching(token.payload<QString>()))) {
            changed = true;
            return Token::merchant(newName);
        }
        return token;
    case Token::Kind::condition: {
        SmartCondition rule = token.payload<SmartCondition>();
        // The field is tested first and the text for presence before it is read; a rule on another
        // field keeps its text even if it equals an old name.
        if (rule.field != SmartCondition::Field::merchant || !rule.text ||
            !oldKeys.contains(foldForMatching(*rule.text)))
            return token;
        rule.text = newName;
        changed = true;
        return Token::condition(rule);
    }
    // Members can be groups themselves, hence the recursion. The group is rebuilt even when no
    // member changed; `repointedData` then drops the result because `changed` stayed false.
    case Token::Kind::anyOf: {
        QList<Token> members;
        for (const Token& member : token.payload<QList<Token>>())
            members.append(repointed(member, oldKeys, newName, changed));
        return Token::anyOf(members);
    }
    // Other kinds pass through untouched; a new kind that carries a merchant text needs its own
    // case here.
    default:
        return token;
    }
}

// The stored filter with its merchant texts repointed; none when it does not
// decode or names none of them.
std::optional<QByteArray> repointedData(const std::optional<QByteArray>& data, const QSet<QString>& oldKeys,
                                        const QString& newName)
{
    if (!data)
        return std::nullopt;
    const auto decoded = ReceiptFilter::decoded(*data);
    // A filter with a version above `newestVersion` keeps its bytes, since encoding it again could
    // lose what this code does not know.
    if (!decoded.ok() || decoded->version > ReceiptFilter::newestVersion)
        return std::nullopt;
    ReceiptFilter filter = *decoded;
    bool changed = false;
    for (Token& token : filter.tokens)
        token = repointed(token, oldKeys, newName, changed);
    // Nothing rather than equal data, so the caller does not write to folders and searches that
    // the merge does not concern.
    if (!changed)
        return std::nullopt;
    // Kept at its version: only texts changed.
    const auto encoded = filter.encoded();
    if (!encoded.ok())
        return std::nullopt;
    return *encoded;
}

} // namespace

void repointMerchantFilters(const QStringList& oldNames, const QString& newName,
                            objectstore::ModelContext& context)
{
    QSet<QString> oldKeys;
    for (const QString& name : oldNames) {
        // An empty key would match filter tokens whose merchant text is empty, so it is left out.
        if (const QString key = foldForMatching(name); !key.isEmpty())
            oldKeys.insert(key);
    }
    // Texts that already fold to the new name need no change. If "ACME" gives way to "Acme", no
    // key remains and nothing is fetched.
    oldKeys.remove(foldForMatching(newName));
    if (oldKeys.isEmpty())
        return;
    using objectstore::FetchDescriptor;
    if (auto folders = context.fetch<Folder>(FetchDescriptor::of<Folder>())) {
        for (const auto& folder : std::as_const(*folders)) {
            if (auto data = repointedData(folder->filterData(), oldKeys, newName))
                folder->setFilterData(*data);
        }
    }
    // Done in addition to the folders because a smart folder made from a saved search holds its
    // own copy of the query bytes. A failed fetch of one kind does not stop the other.
    if (auto searches = context.fetch<SavedSearch>(FetchDescriptor::of<SavedSearch>())) {
        for (const auto& search : std::as_const(*searches)) {
            if (auto data = repointedData(search->queryData(), oldKeys, newName))
                search->setQueryData(*data);
        }
    }
}

objectstore::StoreResult<LibraryActions::MerchantMerge>
renameOrMergeMerchant(const std::shared_ptr<Merchant>& merchant, const QString& name,
                      objectstore::ModelContext& context)
{
    // Read before the merge deletes the merchant.
    QStringList oldNames = merchant->otherNames();
    oldNames.prepend(merchant->name());
    auto merged = LibraryActions::mergeMerchants(merchant, name, context);
    if (!merged.ok())
        return merged;
    // A different object back means that `merchant` was merged into it. Filters then get the
    // surviving merchant's own name, which may be spelled differently from `name`; if `merchant`
    // itself survives, they stay as they are.
    if (merged->merchant && merged->merchant != merchant)
        repointMerchantFilters(oldNames, merged->merchant->name(), context);
    return merged;
}

objectstore::StoreResult<bool> receiptsNeedLinking(objectstore::ModelContext& context,
                                                   const QSet<QString>& deletedNames)
{
    using objectstore::Expression;
    using objectstore::FetchDescriptor;
    const auto field = [](const char* name) { return Expression::root().member(QString::fromLatin1(name)); };
    // The candidates of LibraryActions::linkReceiptsToMerchants, confirmed ones.
    const Expression candidates =
        Expression::both(Expression::both(Expression::both(Expression::notNil(field("merchantName")),
                                                           Expression::isNil(field("deletedAt"))),
                                          Expression::isNil(field("merchant"))),
                         Expression::compare(Expression::Comparison::notEqual, field("reviewStateRaw"),
                                             Expression::constant(qint64{1})));
    // Reads one field per receipt instead of whole receipts, as the names are all the check needs.
    auto receipts =
        context.fetchFieldValues(FetchDescriptor::of<Receipt>(candidates), {QStringLiteral("merchantName")});
    if (!receipts.ok())
        return receipts.error();
    QSet<QString> names;
    for (const objectstore::FieldValues& record : *receipts) {
        // A value that is not a string becomes an empty key and is skipped, like a blank name.
        const auto* name = std::get_if<QString>(&record.values[0]);
        if (QString key = foldForMatching(name ? name->trimmed() : QString()); !key.isEmpty())
            names.insert(std::move(key));
    }
    // Without names there is nothing to link, so the merchants are not fetched.
    if (names.isEmpty())
        return false;
    auto merchants = context.fetchFieldValues(FetchDescriptor::of<Merchant>(),
                                              {QStringLiteral("name"), QStringLiteral("otherNames")});
    if (!merchants.ok())
        return merchants.error();
    QSet<QString> known;
    for (const objectstore::FieldValues& record : *merchants) {
        if (const auto* name = std::get_if<QString>(&record.values[0]))
            known.insert(foldForMatching(*name));
        // `values` follows the order of the requested fields: index 0 is `name`, index 1
        // `otherNames`.
        for (const QString& other : objectstore::fields::Storage<QStringList>::fromStored(record.values[1]))
            known.insert(foldForMatching(other));
    }
    for (const QString& key : std::as_const(names)) {
        // A name calls for linking when a merchant has it or when it was not deleted before. With
        // "acme" among the deleted names, a receipt from "Acme" counts only if a merchant with
        // that name exists again, while an unknown "Zed" counts at once.
        if (known.contains(key) || !deletedNames.contains(key))
            return true;
    }
    return false;
}

objectstore::StoreResult<qint64> linkReceiptsForPane(objectstore::ModelContext& context,
                                                     const foundation::Defaults& defaults)
{
    // The deleted names are read on each call, so a merchant remembered just before is already
    // taken into account.
    return LibraryActions::linkReceiptsToMerchants(context, true, DeletedMerchantNames::read(defaults));
}

} // namespace VocabularyLists

} // namespace qb::core
