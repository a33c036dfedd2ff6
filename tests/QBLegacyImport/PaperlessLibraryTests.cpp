/*
 * Builds small SQLite stores in a temporary directory, reads them with PaperlessLibrary::read and
 * compares the result with values worked out by hand. One large script feeds the first test, and
 * its odd rows (blank names, dangling keys, zero values) each exercise a rule for what is kept,
 * replaced or dropped. The second test checks how failed reads are reported, and the last calls
 * currencyCode on items built in memory, with no store at all. An expected value in the first test
 * makes sense only beside its row in the script, so the two must change together.
 */
#include "QBLegacyImport/Paperless/PaperlessLibrary.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "QtPrinting.h"
#include "SqliteShell.h"

namespace qb::legacyimport {
namespace {

using testsupport::dec;

// A store in the shape Core Data gives the Paperless model, written here
// from what the reader is told of its tables.
const char* const kStore = R"sql(
CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);
INSERT INTO Z_PRIMARYKEY VALUES (5, 'Receipt', 0, 0), (9, 'Tag', 0, 0), (11, 'Collection', 0, 0),
                                (13, 'CustomItem', 0, 0), (14, 'DataType', 0, 0);
CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB);
INSERT INTO Z_METADATA VALUES (1, 'AB12-CD', NULL);
CREATE TABLE ZCATEGORY (Z_PK INTEGER PRIMARY KEY, ZNAME VARCHAR);
INSERT INTO ZCATEGORY VALUES (1, ' Travel '), (2, '  ');
CREATE TABLE ZSUBCATEGORY (Z_PK INTEGER PRIMARY KEY, ZNAME VARCHAR);
INSERT INTO ZSUBCATEGORY VALUES (1, 'Taxi');
CREATE TABLE ZTAG (Z_PK INTEGER PRIMARY KEY, ZNAME VARCHAR);
INSERT INTO ZTAG VALUES (1, 'work'), (2, ' ');
CREATE TABLE ZPAYMENTMETHOD (Z_PK INTEGER PRIMARY KEY, ZNAME VARCHAR, ZTYPE INTEGER);
INSERT INTO ZPAYMENTMETHOD VALUES (1, 'Visa', 2);
CREATE TABLE ZDATATYPE (Z_PK INTEGER PRIMARY KEY, ZTYPEID INTEGER, ZNAME VARCHAR);
INSERT INTO ZDATATYPE VALUES (1, 3, 'Invoice'), (2, NULL, '  ');
CREATE TABLE ZCUSTOMITEM (Z_PK INTEGER PRIMARY KEY, ZCUSTOMID INTEGER, ZTYPE INTEGER, ZNAME VARCHAR);
INSERT INTO ZCUSTOMITEM VALUES (1, 19, 4, 'Hidden'), (2, 20, 2, 'Miles'), (3, 21, 6, 'Paid'), (4, 22, 5, 'Due'),
                               (5, 23, 7, 'Other');
CREATE TABLE Z_13DATATYPES (Z_13CUSTOMITEMS INTEGER, Z_14DATATYPES INTEGER);
INSERT INTO Z_13DATATYPES VALUES (2, 1);
CREATE TABLE ZCOLLECTION (Z_PK INTEGER PRIMARY KEY, ZNAME VARCHAR, ZTYPE INTEGER, ZPARENT INTEGER,
                          ZSORTINDEX INTEGER, ZSMARTSEARCH BLOB);
INSERT INTO ZCOLLECTION VALUES (1, 'Library', 0, NULL, 0, NULL), (2, NULL, 3, 1, 4, NULL), (3, 'Big', 0, NULL, NULL, x'01');
CREATE TABLE ZRECEIPT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZMERCHANT VARCHAR, ZDATE TIMESTAMP, ZAMOUNT FLOAT,
                       ZAMOUNTASSTRING VARCHAR, ZNOTES VARCHAR, ZPATH VARCHAR, ZINTRASHVALUE INTEGER,
                       ZCATEGORY INTEGER, ZSUBCATEGORY INTEGER, ZPAYMENTMETHOD INTEGER, ZDATATYPE INTEGER,
                       ZCUSTOM1 VARCHAR, ZCUSTOM3 VARCHAR);
INSERT INTO ZRECEIPT VALUES (7, 5, ' Taxi Co ', 725846400.5, 1.23456, 'TOTAL EUR 1.23', ' ', 'Documents/a.pdf', 1,
                             1, 1, 1, 1, '42', '1');
INSERT INTO ZRECEIPT VALUES (3, 5, NULL, 0, 12, '', NULL, NULL, 0, 2, NULL, 9, NULL, ' ', '9');
CREATE TABLE ZCUSTOM3 (Z_PK INTEGER PRIMARY KEY, ZNAME VARCHAR);
INSERT INTO ZCUSTOM3 VALUES (1, 'Project X');
CREATE TABLE Z_5TAGS (Z_5RECEIPTS INTEGER, Z_9TAGS INTEGER);
INSERT INTO Z_5TAGS VALUES (7, 1), (7, 2);
CREATE TABLE Z_5COLLECTIONS (Z_5RECEIPTS INTEGER, Z_11COLLECTIONS INTEGER);
INSERT INTO Z_5COLLECTIONS VALUES (7, 2), (7, 99);
CREATE TABLE ZCUSTOMRECEIPTITEM (Z_PK INTEGER PRIMARY KEY, ZRECEIPT INTEGER, ZTYPE INTEGER, ZSTRINGDATA VARCHAR,
                                 ZINTEGERDATA INTEGER, ZDECIMALDATA DECIMAL, ZDATEDATA TIMESTAMP, ZCHECKBOXDATA INTEGER);
INSERT INTO ZCUSTOMRECEIPTITEM VALUES (1, 7, 1, 'x', NULL, NULL, NULL, NULL), (2, 7, 2, NULL, 5, 0, NULL, NULL),
    (3, 7, 3, NULL, NULL, NULL, NULL, '1'), (4, 7, 4, NULL, NULL, NULL, 0, NULL), (5, 3, 3, NULL, NULL, NULL, NULL, 0),
    (6, 3, 2, NULL, 0, 0, NULL, NULL), (7, 3, 5, ' note ', NULL, NULL, NULL, NULL);
CREATE TABLE ZSUBITEM (Z_PK INTEGER PRIMARY KEY, ZRECEIPT INTEGER, ZNAME VARCHAR, ZAMOUNTASSTRING VARCHAR, ZNOTE VARCHAR);
INSERT INTO ZSUBITEM VALUES (1, 7, ' ', '2.00', 'tip'), (2, 7, ' ', '', NULL), (3, NULL, 'lost', NULL, NULL);
)sql";

// The size checks are ASSERTs because the indexing after them would run past the end of a shorter
// list; the plain EXPECTs let the remaining fields still be reported.
TEST(PaperlessLibraryTest, ReadsEveryRecordByItsRules)
{
    // Deletes the directory when it goes out of scope. Being declared first, it is destroyed last,
    // after the read result.
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("DocumentWallet.documentwalletsql"));
    testsupport::sqliteShell(store, QString::fromUtf8(kStore));
    auto read = PaperlessLibrary::read(store);
    // Must stop the test on failure, since the next line dereferences the result. The error detail
    // is evaluated only when the check fails.
    ASSERT_TRUE(read.ok()) << read.error().detail.toStdString();
    const PaperlessLibrary& library = *read;
    EXPECT_EQ(library.uuid, QStringLiteral("AB12-CD"));

    // The script has two data types, but the second has a blank name and no type id and is not
    // expected back.
    ASSERT_EQ(library.types.size(), 1);
    EXPECT_EQ(library.types[0].name, QStringLiteral("Invoice"));
    // Five custom items go in and four come out: the row named Hidden is left out, so Miles, the
    // second row, sits at index 0.
    ASSERT_EQ(library.fields.size(), 4);
    EXPECT_EQ(library.fields[0].name, QStringLiteral("Miles"));
    EXPECT_EQ(library.fields[0].kind, core::CustomFieldKind::number);
    // Comes from the join table, whose single row (2, 1) ties custom item 2 to data type 1.
    EXPECT_EQ(library.fields[0].typePKs, QList<qint64>{1});
    EXPECT_EQ(library.fields[1].kind, core::CustomFieldKind::checkbox);
    EXPECT_EQ(library.fields[3].kind, core::CustomFieldKind::text);
    ASSERT_EQ(library.collections.size(), 3);
    EXPECT_EQ(library.collections[0].kind, PaperlessCollection::Kind::library);
    // The stored name is NULL, so a default name stands in for it.
    EXPECT_EQ(library.collections[1].name, QStringLiteral("Collection"));
    EXPECT_EQ(library.collections[1].kind, PaperlessCollection::Kind::plain);
    EXPECT_EQ(library.collections[1].parentPK, 1);
    // Rows 1 and 3 both have type 0; the search blob on row 3 is what makes it smart instead of a
    // library.
    EXPECT_EQ(library.collections[2].kind, PaperlessCollection::Kind::smart);

    // Receipt 7 is inserted before receipt 3 yet comes second, so items are expected in key order.
    // The one in the trash is still read.
    ASSERT_EQ(library.items.size(), 2);
    const PaperlessItem& empty = library.items[0];
    EXPECT_EQ(empty.pk, 3);
    // Category 2 exists, but its name is only spaces, which counts as no category.
    EXPECT_EQ(empty.category, std::nullopt);
    // Payment method 9 has no row, so the dangling key gives nothing and does not fail the read.
    EXPECT_EQ(empty.paymentKind, std::nullopt);
    // A stored 0 is a real date and must not be taken for a missing one.
    EXPECT_EQ(empty.date, foundation::Date(0));
    EXPECT_EQ(empty.amount, dec("12"));
    // The blank first column is dropped. The 9 in the third matches no row in ZCUSTOM3, so the raw
    // text is kept.
    EXPECT_EQ(empty.legacyCustom, (QMap<int, QString>{{3, QStringLiteral("9")}}));
    // Receipt 3 has three custom rows, but the unchecked box and the number with both parts 0 are
    // dropped. What remains is keyed by ZTYPE, here 5, not by the row's own key 7, and its text
    // keeps its outer spaces.
    EXPECT_EQ(empty.values.size(), 1);
    EXPECT_EQ(empty.values.value(5).value, (PaperlessValue{QStringLiteral(" note ")}.value));

    const PaperlessItem& taxi = library.items[1];
    EXPECT_EQ(taxi.merchant, QStringLiteral("Taxi Co"));
    // The stored 1.23456 is rounded to four decimals.
    EXPECT_EQ(taxi.amount, dec("1.2346"));
    EXPECT_EQ(taxi.notes, std::nullopt);
    EXPECT_EQ(taxi.path, QStringLiteral("Documents/a.pdf"));
    EXPECT_TRUE(taxi.inTrash);
    EXPECT_EQ(taxi.category, QStringLiteral("Travel"));
    EXPECT_EQ(taxi.subCategory, QStringLiteral("Taxi"));
    EXPECT_EQ(taxi.paymentKind, 2);
    EXPECT_EQ(taxi.paymentName, QStringLiteral("Visa"));
    // The receipt is also joined to tag 2, whose blank name drops it.
    EXPECT_EQ(taxi.tags, QStringList{QStringLiteral("work")});
    // Key 99 is kept although no collection has it, so users of this list must allow for keys that
    // lead nowhere.
    EXPECT_EQ(taxi.collectionPKs, (QList<qint64>{2, 99}));
    // Blank parts are skipped when joining, so ' ', '2.00' and 'tip' give "2.00 tip". The sub-item
    // with nothing but blanks yields no line, and the one without a receipt belongs to no item.
    EXPECT_EQ(taxi.lineItems, QStringList{QStringLiteral("2.00 tip")});
    // Column 3 holds '1', which is looked up in ZCUSTOM3 and becomes Project X; column 1 has no
    // such table, so 42 stays as it is.
    EXPECT_EQ(taxi.legacyCustom,
              (QMap<int, QString>{{1, QStringLiteral("42")}, {3, QStringLiteral("Project X")}}));
    EXPECT_EQ(library.legacyCustomNames,
              (QMap<int, QString>{{1, QStringLiteral("Custom 1")}, {3, QStringLiteral("Custom 3")}}));
    ASSERT_EQ(taxi.values.size(), 3);
    // The row holds integer 5 and decimal 0, and the expected value is 5.
    EXPECT_EQ(taxi.values.value(2).value, (PaperlessValue{dec("5")}.value));
    EXPECT_EQ(taxi.values.value(3).value, (PaperlessValue{true}.value));
    EXPECT_EQ(taxi.values.value(4).value, (PaperlessValue{foundation::Date(0)}.value));
    // The word TOTAL does not hide the code after it.
    EXPECT_EQ(taxi.currencyCode(QStringLiteral("USD")), QStringLiteral("EUR"));
}

// Separates a database that is not a library from one that looks like a library but cannot be
// read.
TEST(PaperlessLibraryTest, StoresThatAreNoLibraries)
{
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("s.sqlite"));
    testsupport::sqliteShell(store,
                             QStringLiteral("CREATE TABLE ZTAG (Z_PK INTEGER PRIMARY KEY, ZNAME VARCHAR);"));
    EXPECT_EQ(PaperlessLibrary::read(store).error().kind, PaperlessImportError::Kind::notALibrary);
    // With a receipts table present the store passes as a library, but there is still no
    // Z_METADATA table, so the error kind changes to unreadable.
    testsupport::sqliteShell(store, QStringLiteral("CREATE TABLE ZRECEIPT (Z_PK INTEGER PRIMARY KEY);"));
    const auto noMetadata = PaperlessLibrary::read(store);
    ASSERT_FALSE(noMetadata.ok());
    EXPECT_EQ(noMetadata.error().kind, PaperlessImportError::Kind::unreadable);
    // Nothing was ever created at this path, so the read fails at opening.
    EXPECT_EQ(PaperlessLibrary::read(dir.filePath(QStringLiteral("none"))).error().detail,
              QStringLiteral("open"));
}

// Each row is amount text, fallback code and expected code.
TEST(PaperlessLibraryTest, CurrencyRule)
{
    // "CA$" also contains "A$" and "$", so the longer signs have to win. A bare "$" keeps a CAD
    // fallback but turns EUR into USD. A code run into a word, as in TOTALCHF, does not count and
    // the fallback is returned.
    const std::vector<std::tuple<std::optional<QString>, QString, QString>> cases = {
        {std::nullopt, QStringLiteral("GBP"), QStringLiteral("GBP")},
        {QStringLiteral("   "), QStringLiteral("GBP"), QStringLiteral("GBP")},
        {QStringLiteral("CA$ 12"), QStringLiteral("EUR"), QStringLiteral("CAD")},
        {QStringLiteral("A$ 12"), QStringLiteral("EUR"), QStringLiteral("AUD")},
        {QStringLiteral("$12"), QStringLiteral("CAD"), QStringLiteral("CAD")},
        {QStringLiteral("$12"), QStringLiteral("EUR"), QStringLiteral("USD")},
        {QStringLiteral("12,00 €"), QStringLiteral("USD"), QStringLiteral("EUR")},
        {QStringLiteral("CHF 10"), QStringLiteral("USD"), QStringLiteral("CHF")},
        {QStringLiteral("TOTALCHF"), QStringLiteral("USD"), QStringLiteral("USD")},
        {QStringLiteral("10 zł"), QStringLiteral("USD"), QStringLiteral("PLN")},
    };
    for (const auto& [text, fallback, expected] : cases) {
        // A fresh item per case, so only the amount text differs between them.
        PaperlessItem item;
        item.amountText = text;
        EXPECT_EQ(item.currencyCode(fallback), expected) << text.value_or(QStringLiteral("-")).toStdString();
    }
}

} // namespace
} // namespace qb::legacyimport
