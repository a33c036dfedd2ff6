/*
 * Writes validated receipt records into the library as receipts with their book, category, tags,
 * type, folders and custom values. Both apply overloads reduce their input to a list of pointers
 * and hand it to applyRecords, which opens one transaction and has RecordImport load the existing
 * vocabulary into lookups by folded name. It then collects the identifiers already stored and
 * walks the records in order, skipping known ones and building the others. Finished receipts are
 * linked and written in batches by linkAndWrite, and a single commit ends the run. The vocabulary
 * has to be read before the first record is imported, since the lookups decide what is reused and
 * what is created.
 */
#include "CSVImporter.h"

#include "CSVImportPlan.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Queries/TextMatching.h"
#include "QBCore/Vocabulary/CustomFields.h"
#include "QBCore/Vocabulary/DocumentTypes.h"
#include "QBCore/Vocabulary/MerchantLinks.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QSet>

namespace qb::exporting::CSVImporter {

namespace {

using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using objectstore::SortDescriptor;
using objectstore::StoreResult;

// Identifiers per fetch: well below SQLite's limit of bound parameters.
constexpr qsizetype kIdentifiersPerFetch = 500;
// Receipts written into the run's transaction at a time: the context then
// lets them go, so a large file never holds all its receipts as objects.
constexpr qsizetype kReceiptsPerWrite = 5'000;

// Folded name to object; the first object of a name wins, so the objects
// go in in a stable order.
template <typename Model>
struct Lookup {
    QHash<QString, std::shared_ptr<Model>> byKey;

    // An object whose folded name is already taken is passed over without a word, so it can't be
    // reached by name for the rest of the run. Objects created during the run go through here too,
    // which lets later records find them.
    void add(const std::shared_ptr<Model>& object)
    {
        const QString key = core::foldForMatching(object->name());
        if (!byKey.contains(key))
            byKey.insert(key, object);
    }
    // Gives a null pointer when no object has the folded name; callers take that as the sign to
    // create one.
    std::shared_ptr<Model> find(const QString& name) const
    {
        return byKey.value(core::foldForMatching(name));
    }
};

template <typename Model>
StoreResult<QList<std::shared_ptr<Model>>> fetchOrdered(ModelContext& context,
                                                        std::vector<SortDescriptor> order,
                                                        std::optional<objectstore::Predicate> predicate = {})
{
    return context.fetch<Model>(FetchDescriptor::of<Model>(std::move(predicate), std::move(order)));
}

// Creation time settles the order of objects with equal sort orders, so which of two objects of
// one name lookupOf keeps does not vary from run to run.
std::vector<SortDescriptor> bySortOrderThenCreation()
{
    return {SortDescriptor{QStringLiteral("sortOrder"), true},
            SortDescriptor{QStringLiteral("createdAt"), true}};
}

template <typename Model>
Lookup<Model> lookupOf(const QList<std::shared_ptr<Model>>& objects)
{
    Lookup<Model> lookup;
    for (const auto& object : objects)
        lookup.add(object);
    return lookup;
}

// The records of a run: pointers into the caller's list, which outlives it.
using Records = std::vector<const ExportReceipt*>;

// Asks for the identifiers in slices, so 1,200 records take three fetches of 500, 500 and 200.
// Just the id field is fetched, not whole receipts. An empty list of records makes no fetch and
// gives an empty set.
StoreResult<QSet<QUuid>> existingIDs(ModelContext& context, const Records& records)
{
    QList<QUuid> ids;
    ids.reserve(static_cast<qsizetype>(records.size()));
    for (const ExportReceipt* record : records)
        ids.append(record->id);
    QSet<QUuid> known;
    for (qsizetype start = 0; start < ids.size(); start += kIdentifiersPerFetch) {
        auto values = context.fetchFieldValues(
            FetchDescriptor::of<core::Receipt>(idsPredicate(ids.mid(start, kIdentifiersPerFetch))),
            {QStringLiteral("id")});
        if (!values)
            return values.error();
        for (const objectstore::FieldValues& row : *values) {
            if (const QUuid* id = std::get_if<QUuid>(&row.values.front()))
                known.insert(*id);
        }
    }
    return known;
}

// The whole text has to be one of the words in any case: "Yes" counts, "yes please" or a word with
// a space around it does not. Whatever is not listed counts as not yes, with no error.
bool isYes(const QString& text)
{
    static const QStringList words = {QStringLiteral("yes"), QStringLiteral("true"), QStringLiteral("1"),
                                      QStringLiteral("ναι"), QStringLiteral("sí"),   QStringLiteral("si")};
    return words.contains(text.toLower());
}

// Reads the text as the field's kind asks. Text that can't be read raises no error;
// setCustomValues checks afterwards whether the value is empty and drops it if so.
void fillValue(core::CustomFieldValue& value, core::CustomFieldKind kind, const QString& text,
               const foundation::Calendar& calendar)
{
    switch (kind) {
    case core::CustomFieldKind::number:
    case core::CustomFieldKind::money:
        // NaN is refused along with unreadable text, so the number is set from a real decimal or
        // not at all.
        if (const auto number = foundation::Decimal::fromString(QStringView(text));
            number && !number->isNaN())
            value.setNumber(*number);
        break;
    case core::CustomFieldKind::date:
        // The order is fixed here, whatever date order the plan guessed for the sheet's own date
        // columns: "2024-03-05" is the 5th of March.
        value.setDate(CSVImportPlan::parseDate(text, CSVImportPlan::DateOrder::yearMonthDay, calendar));
        break;
    case core::CustomFieldKind::checkbox:
        // A "no" and an unknown word are treated alike: neither sets the flag.
        if (isYes(text))
            value.setFlag(true);
        break;
    case core::CustomFieldKind::text:
    case core::CustomFieldKind::choice:
        value.setText(text);
        break;
    }
}

// Declared ahead of its definition because both apply overloads call it, while its body needs
// RecordImport, which is defined after them.
StoreResult<CSVImportResult> applyRecords(const Records& records, objectstore::ModelContainer& container,
                                          const std::optional<QUuid>& bookID);

// Links the merchants of the receipts the run made since its last write
// (the library's other receipts are linked once, at the end, since finding
// them reads every receipt), then writes everything into the run's
// transaction.
objectstore::StoreStatus linkAndWrite(ModelContext& context, QList<std::shared_ptr<core::Receipt>>& made)
{
    if (auto linked = core::LibraryActions::linkReceiptsToMerchants(context, made, true, {}); !linked)
        return linked.error();
    // Emptied so that the caller can collect the next batch in the same list, and so that this
    // list no longer holds the receipts once they are written.
    made.clear();
    // Saves into the transaction that applyRecords opened; nothing is final until that function
    // commits.
    return context.save();
}

} // namespace

StoreResult<CSVImportResult> apply(const QList<ExportReceipt>& records,
                                   objectstore::ModelContainer& container, const std::optional<QUuid>& bookID)
{
    Records pointers;
    pointers.reserve(static_cast<std::size_t>(records.size()));
    for (const ExportReceipt& record : records)
        pointers.push_back(&record);
    return applyRecords(pointers, container, bookID);
}

StoreResult<CSVImportResult> apply(const QList<CSVImportPlan::Row>& rows,
                                   objectstore::ModelContainer& container, const std::optional<QUuid>& bookID)
{
    Records pointers;
    pointers.reserve(static_cast<std::size_t>(rows.size()));
    // The loop has to go by reference: the pointers kept are to receipts inside the caller's rows,
    // and a copied row would leave them dangling. Rows without a receipt are left out here and so
    // appear in neither count of the result.
    for (const CSVImportPlan::Row& row : rows) {
        if (row.receipt)
            pointers.push_back(&*row.receipt);
    }
    return applyRecords(pointers, container, bookID);
}

// All the identifiers go into one expression, so a caller with a long list should split it as
// existingIDs does.
objectstore::Predicate idsPredicate(const QList<QUuid>& ids)
{
    return Expression::listContains(Expression::list(ids), Expression::root().member(QStringLiteral("id")));
}

objectstore::Predicate plainFoldersPredicate()
{
    return Expression::isNil(Expression::root().member(QStringLiteral("filterData")));
}

namespace {

// One run's records made into receipts, inside the run's transaction: the
// vocabulary the records name is read once, found by folded name or
// created, and counted in the result.
class RecordImport {
public:
    // Keeps references to the context and the result, so both must outlive this object.
    // readVocabulary comes next, before any importRecord.
    RecordImport(ModelContext& context, CSVImportResult& result)
        : context_(context)
        , result_(result)
    {}

    // Every book, category, tag, document type, plain folder and custom
    // field, and the book records without one go into.
    objectstore::StoreStatus readVocabulary(const std::optional<QUuid>& bookID)
    {
        auto categories = fetchOrdered<core::ReceiptCategory>(
            context_, {SortDescriptor{QStringLiteral("sortOrder"), true}});
        if (!categories)
            return categories.error();
        auto books = fetchOrdered<core::Book>(context_, bySortOrderThenCreation());
        if (!books)
            return books.error();
        auto tags = fetchOrdered<core::ReceiptTag>(context_, {SortDescriptor{QStringLiteral("name"), true}});
        if (!tags)
            return tags.error();
        auto types = fetchOrdered<core::DocumentType>(context_, bySortOrderThenCreation());
        if (!types)
            return types.error();
        // Smart folders are kept out of the lookup, so a record naming one does not match it: a
        // plain folder of that name is used or created instead.
        auto folders =
            fetchOrdered<core::Folder>(context_, bySortOrderThenCreation(), plainFoldersPredicate());
        if (!folders)
            return folders.error();
        auto fields = fetchOrdered<core::CustomField>(context_, bySortOrderThenCreation());
        if (!fields)
            return fields.error();

        categoryLookup_ = lookupOf(*categories);
        bookLookup_ = lookupOf(*books);
        tagLookup_ = lookupOf(*tags);
        typeLookup_ = lookupOf(*types);
        folderLookup_ = lookupOf(*folders);
        fieldLookup_ = lookupOf(*fields);
        // New folders go after the top-level ones, as the sidebar adds them.
        for (const auto& folder : *folders) {
            // Nested folders don't count. Top-level sort orders of 0, 1 and 4 make the next one 5;
            // with no top-level folder it stays 0.
            if (!folder->parent())
                nextFolderOrder_ = std::max(nextFolderOrder_, folder->sortOrder() + 1);
        }

        // A book that no longer exists is not an error: chosenBook_ stays null, and records that
        // name no book start without one.
        if (bookID) {
            auto found =
                context_.fetch<core::Book>(FetchDescriptor::of<core::Book>(core::Book::idPredicate(*bookID)));
            if (!found)
                return found.error();
            if (!found->isEmpty())
                chosenBook_ = found->front();
        }
        return {};
    }

    // Assumes: the vocabulary read. The record as a receipt inserted in the
    // context, with all it names.
    StoreResult<std::shared_ptr<core::Receipt>>
    importRecord(const ExportReceipt& record, foundation::Date now, const foundation::Calendar& calendar)
    {
        // The order matters: fileInBook sets the book and category that setType may then replace
        // with the type's defaults. An error on the way leaves a half-filled receipt in the
        // context, so the caller must give up the whole run, as applyRecords does.
        auto receipt = makeReceipt(record, now);
        context_.insert(receipt);
        fileInBook(*receipt, record);
        tag(*receipt, record);
        if (const objectstore::StoreStatus typed = setType(*receipt, record); !typed.ok())
            return typed.error();
        putInFolders(*receipt, record);
        if (const objectstore::StoreStatus valued = setCustomValues(*receipt, record, calendar); !valued.ok())
            return valued.error();
        return receipt;
    }

private:
    // Copies the plain fields; whatever refers to another library object is set by the later
    // steps. The record's own identifier is kept, which is how importing the same records again
    // finds them present and skips them.
    static std::shared_ptr<core::Receipt> makeReceipt(const ExportReceipt& record, foundation::Date now)
    {
        auto receipt = core::Receipt::make(record.total, record.currencyCode);
        receipt->setId(record.id);
        receipt->setPurchaseDate(record.purchaseDate);
        receipt->setMerchantName(record.merchantName);
        receipt->setMerchantTaxID(record.merchantTaxID);
        receipt->setDocumentNumber(record.documentNumber);
        receipt->setTaxRate(record.taxRate);
        receipt->setTaxAmountEntered(record.taxAmountEntered);
        receipt->setTipAmount(record.tipAmount);
        receipt->setPaymentMethod(record.paymentMethod);
        receipt->setCardLastFour(record.cardLastFour);
        receipt->setIsBusiness(record.isBusiness);
        receipt->setReimbursement(record.reimbursement);
        receipt->setReimbursedAt(record.reimbursedAt);
        receipt->setWarrantyUntil(record.warrantyUntil);
        receipt->setExternalReference(record.externalReference);
        receipt->setNotes(record.notes);
        receipt->setCreatedAt(record.createdAt);
        receipt->setImportedAt(now);
        receipt->setReviewState(record.needsReview ? core::ReviewState::needsReview
                                                   : core::ReviewState::confirmed);
        receipt->setBillPeriod(record.billPeriod);
        receipt->setReturnState(record.returnState);
        receipt->setReturnBy(record.returnBy);
        receipt->setReturnedAt(record.returnedAt);
        receipt->setRefundedAt(record.refundedAt);
        receipt->setPayBy(record.payBy);
        receipt->setPaidAt(record.paidAt);
        return receipt;
    }

    // The record's book (the chosen one when it names none) and category
    // (the book's default when it names none).
    void fileInBook(core::Receipt& receipt, const ExportReceipt& record)
    {
        std::shared_ptr<core::Book> book = chosenBook_;
        // A named book takes precedence over the chosen one, even when it has to be created first.
        if (record.bookName) {
            book = bookLookup_.find(*record.bookName);
            if (!book) {
                book = core::Book::make(*record.bookName, std::nullopt);
                context_.insert(book);
                // Added to the lookup at once, so that the next record naming this book finds it;
                // without this, ten records naming one new book would create ten books.
                bookLookup_.add(book);
                result_.createdBooks.append(*record.bookName);
            }
        }
        receipt.setBook(book);

        std::shared_ptr<core::ReceiptCategory> category;
        if (record.categoryName) {
            category = categoryLookup_.find(*record.categoryName);
            if (!category) {
                category = core::ReceiptCategory::make(*record.categoryName, QStringLiteral("tag"),
                                                       QStringLiteral("#8E8E93"));
                context_.insert(category);
                categoryLookup_.add(category);
                result_.createdCategories.append(*record.categoryName);
            }
        } else if (book) {
            // Reached when the record names no category. Without a book either, the category stays
            // null and the receipt has none at this point.
            category = book->defaultCategory();
        }
        receipt.setCategory(category);
    }

    void tag(core::Receipt& receipt, const ExportReceipt& record)
    {
        if (record.tags.isEmpty())
            return;
        QList<std::shared_ptr<core::ReceiptTag>> receiptTags;
        for (const QString& name : record.tags) {
            std::shared_ptr<core::ReceiptTag> tag = tagLookup_.find(name);
            if (!tag) {
                tag = core::ReceiptTag::make(name);
                context_.insert(tag);
                tagLookup_.add(tag);
            }
            // Compares objects, not spellings: "Food" and "food" fold to the same tag, which the
            // receipt then gets once.
            if (!receiptTags.contains(tag))
                receiptTags.append(tag);
        }
        receipt.setTags(receiptTags);
    }

    // Assumes: book and category set. A type's default book and category
    // stand in for those the record does not name.
    objectstore::StoreStatus setType(core::Receipt& receipt, const ExportReceipt& record)
    {
        if (!record.documentTypeName)
            return {};
        std::shared_ptr<core::DocumentType> type = typeLookup_.find(*record.documentTypeName);
        if (!type) {
            // Creating a type can fail, unlike making a book or a tag here, which is why this step
            // returns a status that importRecord passes on.
            auto created = core::DocumentTypes::create(*record.documentTypeName, {}, context_);
            if (!created)
                return created.error();
            type = *created;
            typeLookup_.add(type);
            result_.createdTypes.append(*record.documentTypeName);
        }
        receipt.setDocumentType(type);
        // The test is on what the record names, not on what the receipt has by now. So a type's
        // default category replaces the one taken from the book, and its default book replaces the
        // chosen book, while anything named in the record stays.
        if (!record.categoryName && type->defaultCategory())
            receipt.setCategory(type->defaultCategory());
        if (!record.bookName && type->defaultBook())
            receipt.setBook(type->defaultBook());
        return {};
    }

    void putInFolders(core::Receipt& receipt, const ExportReceipt& record)
    {
        if (record.folderNames.isEmpty())
            return;
        QList<std::shared_ptr<core::Folder>> receiptFolders;
        for (const QString& name : record.folderNames) {
            std::shared_ptr<core::Folder> folder = folderLookup_.find(name);
            if (!folder) {
                folder = core::Folder::make(name);
                // Counts up with each folder made, so new folders follow one another: starting
                // from 5, two of them get 5 and 6.
                folder->setSortOrder(nextFolderOrder_++);
                context_.insert(folder);
                folderLookup_.add(folder);
                result_.createdFolders.append(name);
            }
            if (!receiptFolders.contains(folder))
                receiptFolders.append(folder);
        }
        receipt.setFolders(receiptFolders);
    }

    // Empty values are left out; fields the record names and the library
    // lacks are made as text fields.
    objectstore::StoreStatus setCustomValues(core::Receipt& receipt, const ExportReceipt& record,
                                             const foundation::Calendar& calendar)
    {
        if (record.customByName.isEmpty())
            return {};
        QList<std::shared_ptr<core::CustomFieldValue>> values;
        // By name, so that the fields a run creates come in one order.
        QStringList names = record.customByName.keys();
        names.sort();
        for (const QString& name : names) {
            std::shared_ptr<core::CustomField> field = fieldLookup_.find(name);
            if (!field) {
                // The field is made before its value is looked at, so a new name creates a field
                // and is listed in the result even when this record's value turns out empty.
                auto created = core::CustomFields::create(name, core::CustomFieldKind::text, context_);
                if (!created)
                    return created.error();
                field = *created;
                fieldLookup_.add(field);
                result_.createdFields.append(name);
            }
            auto value = core::CustomFieldValue::make();
            // The kind is that of the library's field, not something the record states: "12.50"
            // becomes a number in a money field and stays text in a text field.
            fillValue(*value, field->kind(), record.customByName.value(name), calendar);
            // Checked before the insert, so that a value left empty does not enter the context.
            if (value->isEmpty())
                continue;
            value->setField(field);
            context_.insert(value);
            values.append(value);
        }
        if (!values.isEmpty())
            receipt.setCustomValues(values);
        return {};
    }

    ModelContext& context_;
    CSVImportResult& result_;
    Lookup<core::ReceiptCategory> categoryLookup_;
    Lookup<core::Book> bookLookup_;
    Lookup<core::ReceiptTag> tagLookup_;
    Lookup<core::DocumentType> typeLookup_;
    Lookup<core::Folder> folderLookup_;
    Lookup<core::CustomField> fieldLookup_;
    qint64 nextFolderOrder_ = 0;
    // Null when the run was given no book or the book was not found.
    std::shared_ptr<core::Book> chosenBook_;
};

StoreResult<CSVImportResult> applyRecords(const Records& records, objectstore::ModelContainer& container,
                                          const std::optional<QUuid>& bookID)
{
    ModelContext context(container);
    // Leaves the moment of writing to linkAndWrite, which runs when a batch of receipts is
    // complete.
    context.setAutosaveEnabled(false);
    // Every read and write of the run in one transaction: what the lookups
    // find cannot change under it, and a failure, or the end of the
    // process, before the commit leaves nothing of the run in the library
    // (the context rolls it back when it goes).
    if (const objectstore::StoreStatus begun = context.beginTransaction(); !begun.ok())
        return begun.error();

    CSVImportResult result;
    RecordImport import(context, result);
    if (const objectstore::StoreStatus read = import.readVocabulary(bookID); !read.ok())
        return read.error();

    auto known = existingIDs(context, records);
    if (!known)
        return known.error();
    // Starts as the identifiers the library has and grows with those the run takes on, so one test
    // covers both kinds of duplicate. For records A, B, A with B in the library, imported ends at
    // 1 and alreadyPresent at 2.
    QSet<QUuid> ids = std::move(*known);

    const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
    // Taken once, so all receipts of the run carry the same import time.
    const foundation::Date now = foundation::Date::now();
    QList<std::shared_ptr<core::Receipt>> made; // since the last write
    made.reserve(kReceiptsPerWrite);

    for (const ExportReceipt* each : records) {
        const ExportReceipt& record = *each;
        if (ids.contains(record.id)) {
            ++result.alreadyPresent;
            continue;
        }
        // Must come before the next record is looked at, or a repeated identifier in the same list
        // would be imported twice.
        ids.insert(record.id);
        auto receipt = import.importRecord(record, now, calendar);
        if (!receipt)
            return receipt.error();
        made.append(*receipt);
        ++result.imported;
        // With 12,000 new receipts this writes after 5,000 and after 10,000; the call after the
        // loop takes the remaining 2,000.
        if (made.size() == kReceiptsPerWrite) {
            if (const objectstore::StoreStatus written = linkAndWrite(context, made); !written.ok())
                return written.error();
        }
    }

    if (const objectstore::StoreStatus written = linkAndWrite(context, made); !written.ok())
        return written.error();
    // This overload takes no list and covers the library's receipts. It runs before the commit, so
    // a failure here undoes the import as well.
    if (auto linked = core::LibraryActions::linkReceiptsToMerchants(context, true, {}); !linked)
        return linked.error();
    if (const objectstore::StoreStatus committed = context.commitTransaction(); !committed.ok())
        return committed.error();
    // Reached after a successful commit, so the counts and created names a caller receives
    // describe what is really in the library.
    return result;
}

} // namespace

} // namespace qb::exporting::CSVImporter
