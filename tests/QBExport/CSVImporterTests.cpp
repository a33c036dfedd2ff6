// Applying a CSV import to a library: vocabulary found or made, known
// receipts skipped, merchants linked, one save or none, and our own export
// read back as it was written.

#include "QBExport/Csv/ReceiptCSV.h"
#include "QBExport/CsvImport/CSVImportPlan.h"
#include "QBExport/CsvImport/CSVImporter.h"
#include "QBExport/Records/ExportReader.h"

#include "QBCore/Model/Merchant.h"
#include "QBCore/Queries/ReceiptFilter.h"

#include <sqlite3.h>

#include "ExportFixture.h"

namespace qb::exporting {
namespace {

using testing::noon;
using testsupport::dec;

// Feeds hand-made ExportReceipt records to CSVImporter and checks both the result it returns and
// what the library then holds. Vocabulary a test sets up goes through the fixture's context and is
// saved before the import, which works on the container. The apply helper refreshes that context
// afterwards, so the lookups that follow see what was written. The last test closes the circle:
// library to ExportReader, ReceiptCSV text, CSVImportPlan rows, a second library, and ExportReader
// again.
class CSVImporterTest : public testing::ExportStoreTest {
protected:
    // Each call makes a new identifier, so two records stand for the same receipt only when one is
    // a copy of the other. Without a merchant the name stays unset.
    ExportReceipt record(const char* total, const char* merchant = nullptr)
    {
        ExportReceipt r;
        r.id = QUuid::createUuid();
        r.total = dec(total);
        r.currencyCode = QStringLiteral("EUR");
        r.createdAt = noon(2025, 1, 2);
        if (merchant)
            r.merchantName = QString::fromUtf8(merchant);
        return r;
    }

    // Turns a failed import into a test failure and an empty result, so the caller carries on. A
    // test that expects the import to fail has to call CSVImporter::apply itself.
    CSVImportResult apply(const QList<ExportReceipt>& records, std::optional<QUuid> book = std::nullopt)
    {
        auto result = CSVImporter::apply(records, *container_, book);
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().description().toStdString());
        // The importer is handed the container and not this context; without the refresh the
        // lookups after it could answer from what the context held before.
        context().refreshFromStore();
        return result.ok() ? *result : CSVImportResult();
    }

    // A failed fetch gives an empty list as well as a test failure, so an empty answer by itself
    // does not prove an empty table.
    template <typename Model>
    QList<std::shared_ptr<Model>> all()
    {
        auto fetched = context().fetch<Model>(objectstore::FetchDescriptor::of<Model>());
        EXPECT_TRUE(fetched.ok());
        return fetched.ok() ? *fetched : QList<std::shared_ptr<Model>>();
    }

    // Null stands for both a failed fetch and no match. Callers that use the pointer straight away
    // count on the receipt being there.
    std::shared_ptr<core::Receipt> receiptWithID(const QUuid& id)
    {
        auto fetched = context().fetch<core::Receipt>(
            objectstore::FetchDescriptor::of<core::Receipt>(core::Receipt::idPredicate(id)));
        return fetched.ok() && !fetched->isEmpty() ? fetched->front() : nullptr;
    }
};

TEST_F(CSVImporterTest, aSecondImportOfTheSameRecordsFindsThemAllEvenInRecentlyDeleted)
{
    ExportReceipt a = record("1.00", "Bakery");
    ExportReceipt b = record("2.00");
    // The copy carries a's identifier, so the repeat lies within one import: three records go in,
    // two are imported and one counts as already present.
    ExportReceipt again = a;
    CSVImportResult first = apply({a, b, again});
    EXPECT_EQ(first.imported, 2);
    EXPECT_EQ(first.alreadyPresent, 1) << "the second record of one identifier";

    // Setting the deletion date keeps the receipt in the store, so its identifier is still there
    // to be found. The save has to come before the second import for the importer to meet it in
    // that state.
    receiptWithID(b.id)->setDeletedAt(noon(2025, 2, 1));
    save();
    CSVImportResult second = apply({a, b});
    // Nothing imported, two already present, and no list of created names has an entry.
    EXPECT_EQ(second, (CSVImportResult{0, 2, {}, {}, {}, {}, {}}));
    // The deleted receipt is one of these two: the second import neither added a twin of it nor
    // removed it.
    EXPECT_EQ(all<core::Receipt>().size(), 2);
}

// The sheet's rows are imported where they are: the receipts of the rows
// that have one, in order, and no row with problems.
TEST_F(CSVImporterTest, theRowsOfASheetImportTheirReceiptsAndSkipTheirProblems)
{
    const ExportReceipt a = record("1.00", "Bakery");
    const ExportReceipt b = record("2.00", "Florist");
    QList<CSVImportPlan::Row> rows(3);
    rows[0].line = 2;
    rows[0].receipt = a;
    rows[1].line = 3;
    rows[1].problems = {CSVImportPlan::Problem::missingTotal()};
    rows[2].line = 4;
    rows[2].receipt = b;
    auto result = CSVImporter::apply(rows, *container_, std::nullopt);
    ASSERT_TRUE(result.ok()) << result.error().description().toStdString();
    EXPECT_EQ(result->imported, 2);
    EXPECT_EQ(result->alreadyPresent, 0);
    EXPECT_EQ(all<core::Receipt>().size(), 2);
    ASSERT_TRUE(receiptWithID(b.id));
    EXPECT_EQ(receiptWithID(b.id)->merchantName(), u"Florist"_qs);
    EXPECT_EQ(receiptWithID(a.id)->total(), dec("1.00"));
}

// Four spellings lead to two categories. "cafe" and "CAFÉ" both fold to the existing Café, while
// "Travel" makes a category that "travel ", with its trailing space, then finds.
TEST_F(CSVImporterTest, namesMatchFoldedAndWhatIsMissingIsMadeOnce)
{
    auto cafe = category("Café");
    auto work = book("Work");
    save();
    QList<ExportReceipt> records;
    for (const char* name : {"cafe", "CAFÉ", "Travel", "travel "}) {
        ExportReceipt r = record("3.00");
        r.categoryName = QString::fromUtf8(name);
        r.bookName = QStringLiteral("Trips");
        r.tags = {QStringLiteral("a"), QStringLiteral("A")};
        r.folderNames = {QStringLiteral("Taxes")};
        r.documentTypeName = QStringLiteral("Invoice");
        records.append(r);
    }
    // Work is the chosen book, yet the records name Trips, and the name in the record wins.
    const CSVImportResult result = apply(records, work->id());
    // The new category keeps the spelling that came first, and Café is not listed because it was
    // matched and not made.
    EXPECT_EQ(result.createdCategories, QStringList{u"Travel"_qs});
    EXPECT_EQ(result.createdBooks, QStringList{u"Trips"_qs});
    EXPECT_EQ(result.createdTypes, QStringList{u"Invoice"_qs});
    EXPECT_EQ(result.createdFolders, QStringList{u"Taxes"_qs});
    EXPECT_EQ(all<core::ReceiptCategory>().size(), 2);
    EXPECT_EQ(all<core::ReceiptTag>().size(), 1) << "a and A are one tag";
    auto first = receiptWithID(records[0].id);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->category()->id(), cafe->id());
    EXPECT_EQ(first->book()->name(), u"Trips"_qs);
    // Each record lists both a and A, so the receipt must hold the shared tag once and not twice.
    EXPECT_EQ(first->tags().size(), 1);
    EXPECT_EQ(first->folders().size(), 1);
    EXPECT_EQ(first->importedAt().has_value(), true);
}

// "HOME" folds to both books. The one with sort order 5 is made first, so picking by order of
// creation would give the wrong book; sort order 1 has to decide.
TEST_F(CSVImporterTest, duplicateNamesMatchTheFirstBySortOrder)
{
    auto later = book("Home");
    later->setSortOrder(5);
    auto earlier = book("home");
    earlier->setSortOrder(1);
    save();
    ExportReceipt r = record("1.00");
    r.bookName = QStringLiteral("HOME");
    apply({r});
    EXPECT_EQ(receiptWithID(r.id)->book()->id(), earlier->id());
}

// Shows which default wins when a record names neither book nor category. The plain row takes the
// chosen book and its Food category. The type's default book replaces the chosen one, but a type
// without a default category still leaves Food in place; only the type that has its own category
// gives Office.
TEST_F(CSVImporterTest, booksAndCategoriesComeFromTheChosenBookAndTheType)
{
    auto food = category("Food");
    auto office = category("Office");
    auto chosen = book("Chosen");
    chosen->setDefaultCategory(food);
    auto typeBook = book("Type Book");
    auto withBook = core::DocumentType::make(u"With Book"_qs, u"doc.text"_qs);
    withBook->setDefaultBook(typeBook);
    context().insert(withBook);
    auto withBoth = core::DocumentType::make(u"With Both"_qs, u"doc.text"_qs);
    withBoth->setDefaultBook(typeBook);
    withBoth->setDefaultCategory(office);
    context().insert(withBoth);
    save();

    ExportReceipt plainRow = record("1.00");
    ExportReceipt typed = record("2.00");
    // Lower case on purpose: the type's name is matched folded, like the names of books and
    // categories.
    typed.documentTypeName = QStringLiteral("with book");
    ExportReceipt both = record("3.00");
    both.documentTypeName = QStringLiteral("With Both");
    apply({plainRow, typed, both}, chosen->id());

    EXPECT_EQ(receiptWithID(plainRow.id)->book()->id(), chosen->id());
    EXPECT_EQ(receiptWithID(plainRow.id)->category()->id(), food->id());
    EXPECT_EQ(receiptWithID(typed.id)->book()->id(), typeBook->id()) << "the type's book wins";
    EXPECT_EQ(receiptWithID(typed.id)->category()->id(), food->id())
        << "the category came from the chosen book";
    EXPECT_EQ(receiptWithID(both.id)->category()->id(), office->id());
}

// The cell is text, and the kind of the field with that name decides how it is read: "12.5"
// becomes a number, "2025-04-30" a date and "Sí" a ticked box. "Color" matches no field, so one of
// kind text is made for it. "miles" finds "Miles" in spite of its case.
TEST_F(CSVImporterTest, customValuesAreReadByTheFieldsKind)
{
    auto miles = field("Miles", core::CustomFieldKind::number);
    auto due = field("Due", core::CustomFieldKind::date);
    auto paid = field("Paid", core::CustomFieldKind::checkbox);
    save();
    ExportReceipt r = record("1.00");
    r.customByName = {{u"miles"_qs, u"12.5"_qs},
                      {u"Due"_qs, u"2025-04-30"_qs},
                      {u"Paid"_qs, u"Sí"_qs},
                      {u"Color"_qs, u"red"_qs}};
    ExportReceipt unreadable = record("2.00");
    // "far" is no number, and "no" leaves the checkbox without a stored value, so this receipt
    // ends with no custom values at all. The import itself still succeeds.
    unreadable.customByName = {{u"Miles"_qs, u"far"_qs}, {u"Paid"_qs, u"no"_qs}};
    const CSVImportResult result = apply({r, unreadable});
    EXPECT_EQ(result.createdFields, QStringList{u"Color"_qs});

    // Keyed by field name so that the checks do not depend on the order of the values. The size of
    // 4 also shows that no two values shared a name.
    QHash<QString, std::shared_ptr<core::CustomFieldValue>> values;
    for (const auto& value : receiptWithID(r.id)->customValues())
        values.insert(value->field()->name(), value);
    ASSERT_EQ(values.size(), 4);
    EXPECT_EQ(values[u"Miles"_qs]->number(), dec("12.5"));
    EXPECT_EQ(values[u"Due"_qs]->date(), foundation::Calendar::current().date(2025, 4, 30));
    EXPECT_EQ(values[u"Paid"_qs]->flag(), true);
    EXPECT_EQ(values[u"Color"_qs]->text(), u"red"_qs);
    EXPECT_EQ(values[u"Color"_qs]->field()->kind(), core::CustomFieldKind::text);
    EXPECT_TRUE(receiptWithID(unreadable.id)->customValues().isEmpty()) << "nothing readable, nothing stored";
    (void)miles;
    (void)due;
    (void)paid;
}

// A receipt that needs review keeps its merchant as plain text only; the link to a Merchant is
// made for the confirmed one.
TEST_F(CSVImporterTest, merchantsAreLinkedExceptForReceiptsThatNeedReview)
{
    ExportReceipt confirmed = record("1.00", "Corner Shop");
    ExportReceipt review = record("2.00", "Other Shop");
    review.needsReview = true;
    apply({confirmed, review});
    ASSERT_TRUE(receiptWithID(confirmed.id)->merchant());
    EXPECT_EQ(receiptWithID(confirmed.id)->merchant()->name(), u"Corner Shop"_qs);
    EXPECT_FALSE(receiptWithID(review.id)->merchant());
    EXPECT_EQ(receiptWithID(review.id)->merchantName(), u"Other Shop"_qs);
    EXPECT_EQ(receiptWithID(review.id)->reviewState(), core::ReviewState::needsReview);
}

// The receipt was already in the library with a merchant name. With no records the importer still
// links it, though the result reports nothing and equals an empty one.
TEST_F(CSVImporterTest, anEmptyImportStillLinksMerchantsAndSaves)
{
    auto loose = receipt("4.00", "EUR", std::nullopt, "Loose Merchant");
    save();
    EXPECT_EQ(apply({}), CSVImportResult());
    EXPECT_TRUE(receiptWithID(loose->id())->merchant());
}

TEST_F(CSVImporterTest, aFailingSaveLeavesTheLibraryAsItWas)
{
    auto existing = category("Existing");
    save();
    // A trigger the store did not make fails the insert of one receipt in
    // the middle of the run's transaction.
    sqlite3* db = nullptr;
    // The trigger is stored in the database file itself, so it outlives this connection and fires
    // on the importer's own connection later.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(storePath()).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER fails BEFORE INSERT ON ZRECEIPT WHEN NEW.ZMERCHANTNAME = 'Boom' "
                           "BEGIN SELECT RAISE(ABORT, 'injected'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    // Failing in the only write of a small file, and in the third write of
    // a large one, after two writes went into the transaction.
    const struct {
        int records;
        // An index from zero, not a count: with 40, the 41st record gets the merchant "Boom" that
        // the trigger aborts on.
        int failing;
    } cases[] = {{50, 40}, {12'000, 11'000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        QList<ExportReceipt> records;
        for (int i = 0; i < c.records; ++i) {
            ExportReceipt r = record("1.00", i == c.failing ? "Boom" : "Fine");
            // Every record names vocabulary the library lacks. Had any of it been saved apart from
            // the receipts, it would show in the counts below.
            r.categoryName = QStringLiteral("New Category");
            r.bookName = QStringLiteral("New Book");
            r.tags = {QStringLiteral("new tag")};
            r.customByName = {{u"New Field"_qs, u"x"_qs}};
            records.append(r);
        }
        auto result = CSVImporter::apply(records, *container_, std::nullopt);
        ASSERT_FALSE(result.ok());
        // The trigger's own text must be in the message, which shows that the import failed for
        // the planned reason and not for another.
        EXPECT_TRUE(result.error().message.contains(u"injected"_qs))
            << result.error().description().toStdString();
        // Counted in the database by SQL and not through the context, which could hold objects of
        // its own. The single 1 is the category "Existing"; simplified() joins the seven lines
        // with spaces. Both cases share one library, so the second also starts from what the first
        // left.
        EXPECT_EQ(shell(u"SELECT COUNT(*) FROM ZRECEIPT; SELECT COUNT(*) FROM ZBOOK; SELECT COUNT(*) FROM "
                        u"ZRECEIPTCATEGORY; SELECT COUNT(*) FROM ZRECEIPTTAG; SELECT COUNT(*) FROM "
                        u"ZCUSTOMFIELD; SELECT COUNT(*) FROM ZCUSTOMFIELDVALUE; SELECT COUNT(*) FROM "
                        u"ZMERCHANT;"_qs)
                      .simplified(),
                  u"0 0 1 0 0 0 0"_qs);
    }
    (void)existing;
}

// A file of more receipts than one write of the run takes: every record
// arrives whole, and what the writes share is made once.
TEST_F(CSVImporterTest, aLargeFileWrittenInPartsKeepsEveryRecord)
{
    constexpr int kRecords = 12'000;
    QList<ExportReceipt> records;
    for (int i = 0; i < kRecords; ++i) {
        // Totals run from 0.05 to 11999.05, so each is distinct and a mix-up of records would
        // show. The temporary byte arrays live until the call has returned, which keeps the
        // pointers valid inside it.
        ExportReceipt r = record(QByteArray::number(i).append(".05").constData(),
                                 QByteArray("Shop ").append(QByteArray::number(i % 7)).constData());
        // Records 0, 9, 18 and so on need review and get no merchant link. Each of the seven shops
        // still has confirmed receipts, so seven merchants are expected.
        r.needsReview = i % 9 == 0;
        r.bookName = QStringLiteral("Book %1").arg(i % 3);
        r.categoryName = QStringLiteral("Category %1").arg(i % 4);
        // Five numbered tags and the one every record shares make the 6 in the count below.
        r.tags = {QStringLiteral("tag %1").arg(i % 5), QStringLiteral("every")};
        r.customByName = {{u"Project"_qs, QStringLiteral("P-%1").arg(i)}};
        r.notes = QStringLiteral("row %1").arg(i);
        records.append(r);
    }
    records.append(records[2'500]); // a repeat in another write than its first
    const CSVImportResult result = apply(records);
    EXPECT_EQ(result.imported, kRecords);
    EXPECT_EQ(result.alreadyPresent, 1);
    EXPECT_EQ(result.createdBooks, (QStringList{u"Book 0"_qs, u"Book 1"_qs, u"Book 2"_qs}));
    EXPECT_EQ(result.createdFields, QStringList{u"Project"_qs});
    EXPECT_EQ(
        shell(u"SELECT COUNT(*) FROM ZBOOK; SELECT COUNT(*) FROM ZRECEIPTCATEGORY; SELECT COUNT(*) "
              u"FROM ZRECEIPTTAG; SELECT COUNT(*) FROM ZCUSTOMFIELD; SELECT COUNT(*) FROM ZMERCHANT;"_qs)
            .simplified(),
        u"3 4 6 1 7"_qs);

    // Looked up by identifier, so the comparison does not rely on the order of the fetch. A size
    // equal to the number of records also shows that no identifier is missing.
    QHash<QUuid, std::shared_ptr<core::Receipt>> byID;
    for (const auto& receipt : all<core::Receipt>())
        byID.insert(receipt->id(), receipt);
    ASSERT_EQ(byID.size(), kRecords);
    int wrong = 0;
    for (int i = 0; i < kRecords; ++i) {
        const ExportReceipt& r = records[i];
        const auto receipt = byID.value(r.id);
        ASSERT_TRUE(receipt) << "record " << i;
        QStringList tags;
        for (const auto& tag : receipt->tags())
            tags << tag->name();
        // Both lists are sorted because only which tags a receipt has is compared, not their
        // order.
        tags.sort();
        QStringList expectedTags = r.tags;
        expectedTags.sort();
        const auto values = receipt->customValues();
        // The order of the terms matters: book, category and the number of values are checked
        // before they are used. A merchant must be linked exactly when the record needs no review,
        // and its name is compared only when there is one.
        const bool same = receipt->total() == r.total && receipt->notes() == r.notes && receipt->book() &&
                          receipt->book()->name() == r.bookName && receipt->category() &&
                          receipt->category()->name() == r.categoryName && tags == expectedTags &&
                          values.size() == 1 &&
                          values.front()->text() == r.customByName.value(u"Project"_qs) &&
                          bool(receipt->merchant()) == !r.needsReview &&
                          (!receipt->merchant() || receipt->merchant()->name() == r.merchantName);
        // Only the first three mismatches are reported one by one; the rest are just counted, so
        // one broken field does not print thousands of lines.
        if (!same && ++wrong <= 3)
            ADD_FAILURE() << "record " << i << " came back otherwise";
    }
    EXPECT_EQ(wrong, 0);
}

// Everything our export writes comes back from the file as it was: every
// field, custom values of every kind, tags, folders, exact decimals.
TEST_F(CSVImporterTest, ourOwnExportReadsBackAsItWasWritten)
{
    auto food = category("Food & Drink");
    auto work = book("Work 2025");
    // A semicolon parts the tags within one cell, so this name comes back as one tag only if
    // writer and reader agree on how to mark it. The backslash in the next name must survive too.
    auto tagA = core::ReceiptTag::make(u"semi;colon"_qs);
    auto tagB = core::ReceiptTag::make(u"back\\slash"_qs);
    context().insert(tagA);
    context().insert(tagB);
    // Spreadsheets may take a cell that begins with =, - or @ for a formula. This folder, the
    // merchant, the document number and the external reference begin that way and must come back
    // without a character added or lost.
    auto folder = core::Folder::make(u"=Taxes"_qs);
    context().insert(folder);
    auto type = core::DocumentType::make(u"Invoice"_qs, u"doc.text"_qs);
    context().insert(type);
    // "Vendor" and "Notes" are also headings that ordinary columns can carry. As custom fields
    // they must come back as custom values and not land in the merchant or the notes.
    auto miles = field("Vendor", core::CustomFieldKind::number, 0);
    auto note = field("Notes", core::CustomFieldKind::text, 1);
    auto due = field("Due", core::CustomFieldKind::date, 2);
    auto flag = field("Checked", core::CustomFieldKind::checkbox, 3);

    // The comma, the quotes and the line break all need quoting in the file, and the third decimal
    // of the total must not be rounded away.
    auto full = receipt("1234.567", "EUR", noon(2025, 3, 4), "=Shop, \"Inc.\"\nSecond line");
    full->setMerchantTaxID(u"EL094012345"_qs);
    full->setDocumentNumber(u"-17"_qs);
    full->setCategory(food);
    full->setBook(work);
    full->setTaxRate(dec("24"));
    full->setTaxAmountEntered(dec("-0.01"));
    full->setTipAmount(dec("0.10"));
    full->setPaymentMethod(core::PaymentMethod::bankTransfer);
    full->setCardLastFour(u"4242"_qs);
    full->setIsBusiness(true);
    full->setReimbursement(core::Reimbursement::reimbursed);
    full->setReimbursedAt(noon(2025, 3, 10));
    full->setWarrantyUntil(noon(2027, 3, 4));
    full->setExternalReference(u"@ref"_qs);
    full->setTags({tagA, tagB});
    // The outer spaces belong to the note, so trimming the cell on the way in would break the
    // comparison.
    full->setNotes(u"  note with spaces  "_qs);
    full->setReviewState(core::ReviewState::needsReview);
    full->setBillPeriod(u"2025-03"_qs);
    full->setReturnState(core::ReturnState::toReturn);
    full->setReturnBy(noon(2025, 4, 1));
    full->setReturnedAt(noon(2025, 4, 2));
    full->setRefundedAt(noon(2025, 4, 3));
    full->setPayBy(noon(2025, 3, 31));
    full->setPaidAt(noon(2025, 3, 30));
    full->setDocumentType(type);
    full->setFolders({folder});
    full->setCreatedAt(*foundation::Calendar::current().date(2025, 3, 5));
    value(*full, miles, noon(2025, 1, 1))->setNumber(dec("-12.5"));
    value(*full, note, noon(2025, 1, 1))->setText(u"-not a number"_qs);
    value(*full, due, noon(2025, 1, 1))->setDate(noon(2025, 6, 7));
    value(*full, flag, noon(2025, 1, 1))->setFlag(true);
    // The counterpart to the full receipt: with hardly anything filled in, it checks that empty
    // cells stay unset, and that a total of zero still counts as a total.
    auto bare = receipt("0", "JPY");
    bare->setCreatedAt(*foundation::Calendar::current().date(2024, 12, 31));
    save();

    const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
    ExportReader reader(*container_);
    auto written = reader.readFilter(core::ReceiptFilter(), true);
    ASSERT_TRUE(written.ok());
    ASSERT_EQ(written->receipts.size(), 2);
    const QByteArray bytes = ReceiptCSV::makeText(written->receipts, written->customFields, calendar, false);

    // Into a second, empty library.
    QTemporaryDir otherDir;
    auto other =
        objectstore::ModelContainer::open(otherDir.filePath(u"Library.store"_qs), core::SchemaV4::schema());
    ASSERT_TRUE(other.ok());
    const auto plan = CSVImportPlan::read(bytes, core::RegionProfile::greece);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->format, CSVImportPlan::Format::quillbin);
    // USD is the currency of neither receipt, so if it took the place of the one in the file, the
    // comparison at the end would fail.
    const auto rows = plan->makeRows(calendar, u"USD"_qs);
    QList<ExportReceipt> ready;
    for (const auto& row : rows) {
        ASSERT_TRUE(row.receipt) << "line " << row.line << ": " << row.problems.size() << " problems";
        ready.append(*row.receipt);
    }
    auto imported = CSVImporter::apply(ready, **other, std::nullopt);
    ASSERT_TRUE(imported.ok());
    EXPECT_EQ(imported->imported, 2);

    // Read back with the fields the second library made (all text), then
    // compare what the file carries.
    ExportReader otherReader(**other);
    auto read = otherReader.readFilter(core::ReceiptFilter(), true);
    ASSERT_TRUE(read.ok());
    ASSERT_EQ(read->receipts.size(), 2);
    // Pairing by index relies on both readers returning the two receipts in the same order.
    for (qsizetype i = 0; i < 2; ++i) {
        ExportReceipt expected = written->receipts[i];
        ExportReceipt actual = read->receipts[i];
        // The values are keyed by the first library's field identifiers, which mean nothing in the
        // second, where the import made its own fields. Names are what both share, so the values
        // are moved under them before the identifiers are cleared.
        for (const ExportField& f : written->customFields) {
            if (expected.customValues.contains(f.id))
                expected.customByName.insert(f.name, expected.customValues.value(f.id));
        }
        expected.customValues.clear();
        actual.customValues.clear();
        // Attachments are cleared on the expected side only, so the imported receipt must have
        // none. The card name is cleared on both sides and is therefore not compared.
        expected.attachments.clear();
        expected.cardName.reset();
        actual.cardName.reset();
        // The file holds days: the import gives the start of the day.
        expected.createdAt = calendar.startOfDay(expected.createdAt);
        // Pointers, so that the loop changes the receipt's own dates and not copies. Noon on 4
        // March becomes the start of 4 March; a date that is unset stays unset.
        for (std::optional<foundation::Date>* date :
             {&expected.purchaseDate, &expected.reimbursedAt, &expected.warrantyUntil, &expected.returnBy,
              &expected.returnedAt, &expected.refundedAt, &expected.payBy, &expected.paidAt}) {
            if (*date)
                *date = calendar.startOfDay(**date);
        }
        EXPECT_EQ(actual.customByName, expected.customByName);
        // Already compared above; taking over the expected values keeps one difference here from
        // failing the whole comparison a second time.
        actual.customByName = expected.customByName;
        EXPECT_EQ(actual.total.toStdString(), expected.total.toStdString());
        EXPECT_EQ(actual, expected)
            << "receipt " << i << " " << ReceiptCSV::row(actual, {}, calendar, false).join(u'|').toStdString()
            << "\n vs " << ReceiptCSV::row(expected, {}, calendar, false).join(u'|').toStdString();
    }
}

} // namespace
} // namespace qb::exporting
