/*
 * Answers the agent's requests to list, fetch and total receipts, turning JSON arguments into
 * store queries and the results back into JSON. The filter arguments are parsed against the
 * library, and the predicate made from them goes to the main context; store errors and refused
 * arguments both leave as AgentFailure. Listing pages through the store by offset and hands out
 * the next offset as a cursor. Totals without groups are summed inside the store, while grouped
 * ones are built here from plain field values, with names looked up in hash tables.
 */
#include "AgentReading.h"

#include "AgentFailure.h"
#include "AgentFilters.h"
#include "AgentReaders.h"
#include "AgentReceiptJSON.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Queries/ReceiptPredicates.h"

#include "QBExport/Csv/ReceiptCSV.h"

#include "QBAgent/Catalog/AgentCatalog.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace qb::ui::AgentCommands {

using agent::AgentReply;
using foundation::JsonValue;

namespace {

// The lookup in findReceipts() is exact, so “Merchant” is refused. The refusal prints
// AgentCatalog::sortValues() instead of this table, so a name added here has to be added there
// too.
const QList<std::pair<QString, core::ReceiptSort>>& sortNames()
{
    using S = core::ReceiptSort;
    static const QList<std::pair<QString, S>> names{
        {QStringLiteral("date_newest"), S::dateNewest},
        {QStringLiteral("date_oldest"), S::dateOldest},
        {QStringLiteral("merchant"), S::merchant},
        {QStringLiteral("merchant_descending"), S::merchantDescending},
        {QStringLiteral("total_highest"), S::totalHighest},
        {QStringLiteral("total_lowest"), S::totalLowest},
        {QStringLiteral("added"), S::added},
        {QStringLiteral("added_oldest"), S::addedOldest},
    };
    return names;
}

// These must stay the keys receiptJSON() writes: a key missing here is refused when asked for by
// name. “id” is not listed, as it is written whatever the selection.
const QStringList& selectableFields()
{
    static const QStringList names{
        QStringLiteral("merchant"),       QStringLiteral("tax_id"),         QStringLiteral("document_type"),
        QStringLiteral("book"),           QStringLiteral("category"),       QStringLiteral("business"),
        QStringLiteral("date"),           QStringLiteral("total"),          QStringLiteral("currency"),
        QStringLiteral("tax_rate"),       QStringLiteral("tax_amount"),     QStringLiteral("tip"),
        QStringLiteral("payment_method"), QStringLiteral("card_last_four"), QStringLiteral("document_number"),
        QStringLiteral("reference"),      QStringLiteral("notes"),          QStringLiteral("tags"),
        QStringLiteral("folders"),        QStringLiteral("review"),         QStringLiteral("reimbursement"),
        QStringLiteral("warranty_until"), QStringLiteral("return_state"),   QStringLiteral("return_by"),
        QStringLiteral("pay_by"),         QStringLiteral("paid"),           QStringLiteral("custom"),
        QStringLiteral("attachments"),    QStringLiteral("reading"),        QStringLiteral("added"),
        QStringLiteral("deleted")};
    return names;
}

// Keep this in step with the branches of namesOf(). A value listed here without a branch there
// would pass the early check in summarizeReceipts() and be refused at the first row.
const QStringList& groupByValues()
{
    static const QStringList values{QStringLiteral("category"),      QStringLiteral("merchant"),
                                    QStringLiteral("month"),         QStringLiteral("year"),
                                    QStringLiteral("book"),          QStringLiteral("tag"),
                                    QStringLiteral("payment_method")};
    return values;
}

// Predicates and the month and year groups share this calendar, so a day falls in the same month
// when filtered and when grouped.
foundation::Calendar agentCalendar()
{
    return foundation::Calendar::current().gregorianEquivalent();
}

// What grouping reads of one receipt.
struct GroupingRow {
    foundation::Date effectiveDate;
    // A null text means the receipt has no merchant, an empty one that its name is empty;
    // namesOf() gives “No merchant” for the first alone. Category and book follow the same rule.
    QString merchant;
    QString paymentMethod;
    QString category;
    QString book;
    QStringList tags;
};

// Returns a list because a receipt with several tags belongs to several groups; the other values
// give exactly one name.
QStringList namesOf(const GroupingRow& row, const QString& groupBy, const foundation::Calendar& calendar)
{
    if (groupBy == u"category")
        return {row.category.isNull() ? QStringLiteral("Uncategorized") : row.category};
    if (groupBy == u"merchant")
        return {row.merchant.isNull() ? QStringLiteral("No merchant") : row.merchant};
    // The day text is cut by position: 2024-03-15 gives 2024-03 here and 2024 for “year”. Both
    // rely on a four-digit year and a two-digit month at its start.
    if (groupBy == u"month")
        return {exporting::ReceiptCSV::dayString(row.effectiveDate, calendar).left(7)};
    if (groupBy == u"year")
        return {exporting::ReceiptCSV::dayString(row.effectiveDate, calendar).left(4)};
    if (groupBy == u"book")
        return {row.book.isNull() ? QStringLiteral("No book") : row.book};
    if (groupBy == u"tag")
        return row.tags.isEmpty() ? QStringList{QStringLiteral("No tag")} : row.tags;
    if (groupBy == u"payment_method")
        return {row.paymentMethod};
    // Also reached on purpose with an empty row, when summarizeReceipts() wants an unknown value
    // refused.
    throw AgentFailure{QStringLiteral("“group_by” can be: %1. Not “%2”.")
                           .arg(groupByValues().join(QStringLiteral(", ")), groupBy)};
}

// Totals kept in the order currencies are met; written sorted by code.
using Totals = QList<std::pair<QString, foundation::Decimal>>;

// Keeps one entry per currency code, since a known code is added to in place. Adding EUR 5, USD 2
// and EUR 3 leaves EUR 8, USD 2. The search is linear, which suits the few currencies of a
// library.
void add(Totals& totals, const QString& currency, const foundation::Decimal& amount)
{
    for (auto& [code, sum] : totals) {
        if (code == currency) {
            sum += amount;
            return;
        }
    }
    totals.append({currency, amount});
}

// Takes a copy because it sorts in place. Sums are written as decimal text, so no digits are lost
// in a double.
JsonValue totalsJSON(Totals totals)
{
    std::sort(totals.begin(), totals.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    JsonValue::Object object;
    for (const auto& [code, sum] : totals)
        object.emplace_back(code, sum.toString());
    return object;
}

// The filter has to be parsed first, because its scope takes part in deciding includesReview,
// which is handed back through the reference.
core::ReceiptFilter filterFor(const JsonValue& arguments, LibraryModel& model, bool& includesReview)
{
    core::ReceiptFilter filter = parseFilters(arguments, model);
    includesReview = includesNeedsReview(arguments, filter);
    return filter;
}

// Shared by filteredReceipts() and summarizeReceipts(), so that the same arguments select the same
// receipts in both. findReceipts() uses the plain predicate instead, which takes no review flag.
objectstore::FetchDescriptor selectionDescriptor(const core::ReceiptFilter& filter, bool includesReview)
{
    return objectstore::FetchDescriptor::of<core::Receipt>(
        core::ReceiptPredicates::confirmedPredicate(filter, includesReview, agentCalendar()),
        core::sortDescriptors(core::ReceiptSort::dateNewest));
}

// Turns a failed store call into an AgentFailure carrying the store's own description, so callers
// can use the value directly.
template <typename T>
T unwrapped(objectstore::StoreResult<T> result)
{
    if (!result)
        throw AgentFailure{result.error().description()};
    return std::move(*result);
}

// Loads the whole table once, keyed by primary key, so that grouping many rows needs no further
// fetch to resolve a name.
template <typename Model>
QHash<qint64, QString> namesByKey(objectstore::ModelContext& context)
{
    QHash<qint64, QString> names;
    for (const auto& object : unwrapped(context.fetch<Model>(objectstore::FetchDescriptor::of<Model>())))
        names.insert(object->persistentModelID().primaryKey, object->name());
    return names;
}

} // namespace

// The extra key goes last, so it decides between receipts the chosen sort leaves equal. Without it
// such ties could fall differently from one page fetch to the next, and a receipt could show up
// twice or be skipped.
objectstore::FetchDescriptor pageDescriptor(const core::ReceiptFilter& filter, core::ReceiptSort sort)
{
    std::vector<objectstore::SortDescriptor> order = core::sortDescriptors(sort);
    order.push_back({QStringLiteral("createdAt"), false});
    return objectstore::FetchDescriptor::of<core::Receipt>(
        core::ReceiptPredicates::predicate(filter, agentCalendar()), std::move(order));
}

AgentReply findReceipts(const JsonValue& arguments, LibraryModel& model)
{
    const core::ReceiptFilter filter = parseFilters(arguments, model);

    core::ReceiptSort sort = core::ReceiptSort::dateNewest;
    // An empty or blank text counts as no sort at all and keeps the default.
    if (const auto name = typedString(arguments, u"sort"); name && !name->isEmpty()) {
        const auto& names = sortNames();
        const auto found =
            std::find_if(names.begin(), names.end(), [&](const auto& entry) { return entry.first == *name; });
        if (found == names.end()) {
            throw AgentFailure{QStringLiteral("“sort” can be: %1. Not “%2”.")
                                   .arg(agent::AgentCatalog::sortValues().join(QStringLiteral(", ")), *name)};
        }
        sort = found->second;
    }

    qint64 limit = 50;
    if (const JsonValue* value = arguments.find(u"limit")) {
        // A fraction such as 20.5 is refused here, not rounded.
        const std::optional<qint64> number = wholeNumber(*value);
        if (!number || *number < 1 || *number > 500)
            throw AgentFailure{QStringLiteral("limit must be from 1 to 500.")};
        limit = *number;
    }

    // The cursor is simply the number of receipts to skip, as decimal text. Nothing is remembered
    // between calls, so the agent has to repeat the same filter and sort, and receipts added or
    // removed meanwhile shift the pages.
    qint64 offset = 0;
    if (const JsonValue* value = arguments.find(u"cursor")) {
        const AgentFailure refusal{QStringLiteral(
            "That cursor isn't one Tallyworth gave. Leave it out to start from the beginning.")};
        if (value->type() != JsonValue::Type::string)
            throw refusal;
        bool ok = false;
        // Surrounding white space is forgiven, so “ 50 ” reads as 50, while “-1”, “12a” and “1 2”
        // are refused.
        const QString text = value->toString().trimmed();
        const qint64 number = text.toLongLong(&ok, 10);
        if (!ok || number < 0 || text.contains(u' '))
            throw refusal;
        offset = number;
    }

    // Unset means every field. An empty array does set it, to an empty set, and each receipt then
    // carries its id alone.
    std::optional<QSet<QString>> selection;
    if (const JsonValue* value = arguments.find(u"fields")) {
        const AgentFailure refusal{QStringLiteral("“fields” needs an array of names.")};
        if (value->type() != JsonValue::Type::array)
            throw refusal;
        QSet<QString> names;
        for (const JsonValue& element : value->array()) {
            if (element.type() != JsonValue::Type::string)
                throw refusal;
            if (!selectableFields().contains(element.toString())) {
                throw AgentFailure{
                    QStringLiteral("There's no field “%1”. There are: %2.")
                        .arg(element.toString(), selectableFields().join(QStringLiteral(", ")))};
            }
            names.insert(element.toString());
        }
        selection = std::move(names);
    }

    objectstore::ModelContext& context = model.mainContext();
    objectstore::FetchDescriptor descriptor = pageDescriptor(filter, sort);
    // Counted with a descriptor of its own, without offset or limit, so the total covers the whole
    // selection and not just this page.
    const qint64 total = unwrapped(context.fetchCount(objectstore::FetchDescriptor::of<core::Receipt>(
        core::ReceiptPredicates::predicate(filter, agentCalendar()))));
    // The store's offset is an int; capping keeps a huge cursor from wrapping to a negative number
    // in the cast.
    descriptor.fetchOffset = static_cast<int>(std::min<qint64>(offset, std::numeric_limits<int>::max()));
    descriptor.fetchLimit = static_cast<int>(limit);
    JsonValue::Array receipts;
    // A cursor at or past the end is not an error: it gives an empty page without a next cursor.
    if (offset < total) {
        for (const auto& receipt : unwrapped(context.fetch<core::Receipt>(descriptor)))
            receipts.push_back(receiptJSON(*receipt, selection));
    }
    // Has to be worked out before the array is moved into the answer. With 120 receipts and a
    // limit of 50, the pages reach 50, 100 and 120; the first two hand out “50” and “100”, and the
    // last has no cursor.
    const qint64 reached = offset + static_cast<qint64>(receipts.size());
    JsonValue::Object answer{{QStringLiteral("total"), static_cast<long long>(total)},
                             {QStringLiteral("receipts"), std::move(receipts)}};
    if (reached < total)
        answer.emplace_back(QStringLiteral("next_cursor"), QString::number(reached));
    return AgentReply::withResult(std::move(answer));
}

// Receipts come back in the order asked, and an identifier given twice is answered twice. One bad
// identifier does not spoil the rest: it goes to “missing” with its reason.
AgentReply getReceipts(const JsonValue& arguments, LibraryModel& model)
{
    // A value that is not an array of texts also reads as an empty list, so it meets the same
    // refusal as a missing one.
    const QStringList ids = stringList(arguments, u"receipts");
    if (ids.isEmpty())
        throw AgentFailure{QStringLiteral("receipts is needed: their IDs.")};
    if (ids.size() > 100)
        throw AgentFailure{QStringLiteral("Ask for at most 100 receipts at a time.")};
    // Nothing but a JSON true turns the text on; a wrongly typed value is taken as false, not
    // refused.
    const JsonValue* includeText = arguments.find(u"include_text");
    const bool withText =
        includeText && includeText->type() == JsonValue::Type::boolean && includeText->toBool();

    JsonValue::Array receipts;
    JsonValue::Array missing;
    QString lastReason;
    for (const QString& id : ids) {
        try {
            // Uses receiptByID() rather than liveReceipt(), so a receipt in Recently Deleted can
            // still be read.
            const auto receipt = receiptByID(id, model);
            JsonValue object = receiptJSON(*receipt);
            if (withText) {
                if (const auto text = receipt->recognizedText())
                    object.insert(QStringLiteral("text"), *text);
            }
            receipts.push_back(std::move(object));
        } catch (const AgentFailure& failure) {
            lastReason = failure.message;
            missing.push_back(
                JsonValue::Object{{QStringLiteral("id"), id}, {QStringLiteral("reason"), lastReason}});
        }
    }
    // When nothing could be read the command fails with the reason of the last identifier. The
    // list was checked not to be empty, so a reason has been set by now.
    if (receipts.empty())
        throw AgentFailure{lastReason};
    JsonValue::Object answer{{QStringLiteral("receipts"), std::move(receipts)}};
    if (!missing.empty())
        answer.emplace_back(QStringLiteral("missing"), std::move(missing));
    return AgentReply::withResult(std::move(answer));
}

QList<std::shared_ptr<core::Receipt>> filteredReceipts(const JsonValue& arguments, LibraryModel& model)
{
    bool includesReview = false;
    const core::ReceiptFilter filter = filterFor(arguments, model, includesReview);
    return unwrapped(model.mainContext().fetch<core::Receipt>(selectionDescriptor(filter, includesReview)));
}

// Fills the same row from a loaded receipt that summarizeReceipts() fills from field values, and
// leaves the naming to namesOf(). A change to one way of filling it belongs in the other as well.
QStringList groupKeys(const core::Receipt& receipt, const QString& groupBy,
                      const foundation::Calendar& calendar)
{
    GroupingRow row;
    row.effectiveDate = receipt.effectiveDate();
    row.merchant = receipt.merchantName().value_or(QString());
    // A name that is present but a null string becomes an empty one, or namesOf() would take it
    // for a missing merchant.
    if (receipt.merchantName() && row.merchant.isNull())
        row.merchant = QStringLiteral("");
    row.paymentMethod = receipt.paymentMethodRaw();
    if (const auto category = receipt.category())
        row.category = category->name().isNull() ? QStringLiteral("") : category->name();
    if (const auto book = receipt.book())
        row.book = book->name().isNull() ? QStringLiteral("") : book->name();
    for (const auto& tag : receipt.tags())
        row.tags << tag->name();
    return namesOf(row, groupBy, calendar);
}

JsonValue totalsByCurrency(const QList<std::shared_ptr<core::Receipt>>& receipts)
{
    Totals totals;
    for (const auto& receipt : receipts)
        add(totals, receipt->currencyCode(), receipt->total());
    return totalsJSON(std::move(totals));
}

// Names are compared in composed form, so an accented letter sorts alike however it is encoded.
// With byTime the counts are ignored, and text order is time order: 2023-12 comes before 2024-01.
// Otherwise a group of 5 precedes one of 3, and names settle equal counts.
bool groupPrecedes(const SummaryGroup& a, const SummaryGroup& b, bool byTime)
{
    const QString left = a.name.normalized(QString::NormalizationForm_C);
    const QString right = b.name.normalized(QString::NormalizationForm_C);
    if (!byTime && a.count != b.count)
        return a.count > b.count;
    // Code points: compare as UCS-4 so characters beyond the BMP order right.
    return left.toUcs4() < right.toUcs4();
}

AgentReply summarizeReceipts(const JsonValue& arguments, LibraryModel& model)
{
    const std::optional<QString> groupText = typedString(arguments, u"group_by");
    const QString groupBy = groupText.value_or(QString());
    bool includesReview = false;
    const core::ReceiptFilter filter = filterFor(arguments, model, includesReview);
    const objectstore::FetchDescriptor descriptor = selectionDescriptor(filter, includesReview);
    objectstore::ModelContext& context = model.mainContext();

    // An empty group_by is treated like an absent one.
    if (groupBy.isEmpty()) {
        // Summed inside the store: no receipt is loaded.
        qint64 count = 0;
        Totals totals;
        for (const auto& group : unwrapped(
                 context.fetchSums(descriptor, QStringLiteral("total"), QStringLiteral("currencyCode")))) {
            count += group.count;
            // A group whose currency is not a text is totalled under the empty code, so its amount
            // is not dropped.
            const QString* code = std::get_if<QString>(&group.group);
            add(totals, code ? *code : QString(), group.sum);
        }
        return AgentReply::withResult(
            JsonValue::Object{{QStringLiteral("count"), static_cast<long long>(count)},
                              {QStringLiteral("totals"), totalsJSON(std::move(totals))}});
    }

    // A value not in the table is refused even when nothing is selected.
    if (!groupByValues().contains(groupBy))
        namesOf(GroupingRow{}, groupBy, agentCalendar());

    // The row loop reads these by position, from values[0] for the total to values[7] for the
    // book, so their order must not change alone.
    const QStringList fields{QStringLiteral("total"),        QStringLiteral("currencyCode"),
                             QStringLiteral("purchaseDate"), QStringLiteral("createdAt"),
                             QStringLiteral("merchantName"), QStringLiteral("paymentMethodRaw"),
                             QStringLiteral("category"),     QStringLiteral("book")};
    const std::vector<objectstore::FieldValues> rows =
        unwrapped(context.fetchFieldValues(descriptor, fields));
    // Just the table the chosen grouping needs is loaded; the others stay empty, and namesOf()
    // does not look at their fields.
    QHash<qint64, QString> categories;
    QHash<qint64, QString> books;
    QHash<qint64, QStringList> tagsByReceipt;
    if (groupBy == u"category")
        categories = namesByKey<core::ReceiptCategory>(context);
    if (groupBy == u"book")
        books = namesByKey<core::Book>(context);
    if (groupBy == u"tag") {
        const QHash<qint64, QString> tagNames = namesByKey<core::ReceiptTag>(context);
        // Yields one pair per receipt and tag, so a receipt with two tags collects two names.
        for (const auto& [receipt, tag] :
             unwrapped(context.fetchRelatedKeys(descriptor, QStringLiteral("tags"))))
            tagsByReceipt[receipt].append(tagNames.value(tag));
    }

    const foundation::Calendar calendar = agentCalendar();
    qint64 count = 0;
    Totals totals;
    QList<SummaryGroup> groups;
    // Maps a group's name to its position in groups. Positions hold because groups are only
    // appended during the loop; after the sort the map no longer fits.
    QHash<QString, qsizetype> groupIndex;
    // Keeps the null rule of GroupingRow: a value that is not a text gives a null string, a text
    // that is null gives an empty one.
    const auto textOf = [](const objectstore::AttributeValue& value) {
        const QString* text = std::get_if<QString>(&value);
        return text ? (text->isNull() ? QStringLiteral("") : *text) : QString();
    };
    const auto keyOf = [](const objectstore::AttributeValue& value) {
        const qint64* key = std::get_if<qint64>(&value);
        return key ? std::optional<qint64>(*key) : std::nullopt;
    };
    for (const objectstore::FieldValues& record : rows) {
        // A row without a decimal total adds zero but still counts as a receipt.
        const auto* amount = std::get_if<foundation::Decimal>(&record.values[0]);
        const foundation::Decimal total = amount ? *amount : foundation::Decimal(0);
        const QString currency = textOf(record.values[1]);
        GroupingRow row;
        const auto* purchased = std::get_if<foundation::Date>(&record.values[2]);
        const auto* created = std::get_if<foundation::Date>(&record.values[3]);
        // The purchase date wins, then the creation date, so an undated receipt is grouped by when
        // it was added.
        row.effectiveDate = purchased ? *purchased : (created ? *created : foundation::Date(0));
        row.merchant = textOf(record.values[4]);
        row.paymentMethod = textOf(record.values[5]);
        // A key without an entry in the table gives an empty name, not “Uncategorized”, which is
        // kept for rows without a key.
        if (const auto key = keyOf(record.values[6]))
            row.category = categories.value(*key, QStringLiteral(""));
        if (const auto key = keyOf(record.values[7]))
            row.book = books.value(*key, QStringLiteral(""));
        row.tags = tagsByReceipt.value(record.id.primaryKey);

        // Outside the inner loop, so each receipt enters the overall figures once. A 10.00 receipt
        // tagged A and B adds 10.00 to the total and 10.00 to both groups, so tag groups may sum
        // to more than the whole.
        ++count;
        add(totals, currency, total);
        for (const QString& name : namesOf(row, groupBy, calendar)) {
            auto at = groupIndex.find(name);
            if (at == groupIndex.end()) {
                at = groupIndex.insert(name, groups.size());
                groups.append(SummaryGroup{name, 0, {}});
            }
            // Taken after the append, which may move the list's storage and would leave an earlier
            // reference dangling.
            SummaryGroup& group = groups[*at];
            ++group.count;
            add(group.totals, currency, total);
        }
    }

    const bool byTime = groupBy == u"month" || groupBy == u"year";
    // Being stable, the sort leaves groups that compare equal in the order they were first met.
    std::stable_sort(groups.begin(), groups.end(), [byTime](const SummaryGroup& a, const SummaryGroup& b) {
        return groupPrecedes(a, b, byTime);
    });
    JsonValue::Array groupList;
    for (SummaryGroup& group : groups) {
        groupList.emplace_back(
            JsonValue::Object{{QStringLiteral("group"), group.name},
                              {QStringLiteral("count"), static_cast<long long>(group.count)},
                              {QStringLiteral("totals"), totalsJSON(std::move(group.totals))}});
    }
    return AgentReply::withResult(JsonValue::Object{{QStringLiteral("count"), static_cast<long long>(count)},
                                                    {QStringLiteral("totals"), totalsJSON(std::move(totals))},
                                                    {QStringLiteral("groups"), std::move(groupList)}});
}

} // namespace qb::ui::AgentCommands
