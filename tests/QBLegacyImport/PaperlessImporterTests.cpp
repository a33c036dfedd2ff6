/*
 * Tests the import of Paperless libraries from end to end. A test builds a package in a temporary
 * directory, an SQLite store written from SQL text with documents beside it, runs the importer
 * over it into an object store, then reads the target back through model objects and in places
 * through plain SQL. The legacy key written on each receipt ties the tests together: it is how
 * they find an item again and how a later run recognises what it already brought in. Stopped and
 * killed runs are tested too, the latter by starting this same test program as a child process.
 */
#include "QBLegacyImport/Paperless/PaperlessImporter.h"

#include "QBCapture/Attachments/FileKind.h"
#include "QBCapture/Attachments/Thumbnailer.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SchemaV4.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

#include "DecimalText.h"
#include "GuiApplication.h"
#include "PdfWriter.h"
#include "PngBytes.h"
#include "StoreTest.h"

namespace qb::legacyimport {
namespace {

using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using testsupport::dec;

// The entities and tables of a Paperless store as Core Data lays them out;
// dates are seconds after 2001-01-01, amounts REAL.
const char* const kSchema = R"sql(
CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);
INSERT INTO Z_PRIMARYKEY VALUES (5, 'Receipt', 0, 0), (9, 'Tag', 0, 0), (11, 'Collection', 0, 0),
                                (13, 'CustomItem', 0, 0), (14, 'DataType', 0, 0);
CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB);
CREATE TABLE ZCATEGORY (Z_PK INTEGER PRIMARY KEY, ZNAME VARCHAR);
CREATE TABLE ZSUBCATEGORY (Z_PK INTEGER PRIMARY KEY, ZNAME VARCHAR);
CREATE TABLE ZTAG (Z_PK INTEGER PRIMARY KEY, ZNAME VARCHAR);
CREATE TABLE ZPAYMENTMETHOD (Z_PK INTEGER PRIMARY KEY, ZNAME VARCHAR, ZTYPE INTEGER);
CREATE TABLE ZDATATYPE (Z_PK INTEGER PRIMARY KEY, ZTYPEID INTEGER, ZNAME VARCHAR);
CREATE TABLE ZCUSTOMITEM (Z_PK INTEGER PRIMARY KEY, ZCUSTOMID INTEGER, ZTYPE INTEGER, ZNAME VARCHAR);
CREATE TABLE Z_13DATATYPES (Z_13CUSTOMITEMS INTEGER, Z_14DATATYPES INTEGER);
CREATE TABLE ZCOLLECTION (Z_PK INTEGER PRIMARY KEY, ZNAME VARCHAR, ZTYPE INTEGER, ZPARENT INTEGER,
                          ZSORTINDEX INTEGER, ZSMARTSEARCH BLOB);
CREATE TABLE ZRECEIPT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZMERCHANT VARCHAR, ZDATE TIMESTAMP,
                       ZIMPORTDATE TIMESTAMP, ZAMOUNT FLOAT, ZAMOUNTASSTRING VARCHAR, ZTAXAMOUNT FLOAT,
                       ZTIPAMOUNT FLOAT, ZNOTES VARCHAR, ZOCRRESULT VARCHAR, ZPATH VARCHAR,
                       ZORIGINALFILENAME VARCHAR, ZINBOXVALUE INTEGER, ZINTRASHVALUE INTEGER,
                       ZREIMBURSABLE INTEGER, ZCATEGORY INTEGER, ZSUBCATEGORY INTEGER, ZPAYMENTMETHOD INTEGER,
                       ZDATATYPE INTEGER, ZCUSTOM1 VARCHAR);
CREATE TABLE Z_5TAGS (Z_5RECEIPTS INTEGER, Z_9TAGS INTEGER);
CREATE TABLE Z_5COLLECTIONS (Z_5RECEIPTS INTEGER, Z_11COLLECTIONS INTEGER);
CREATE TABLE ZCUSTOMRECEIPTITEM (Z_PK INTEGER PRIMARY KEY, ZRECEIPT INTEGER, ZTYPE INTEGER, ZSTRINGDATA VARCHAR,
                                 ZINTEGERDATA INTEGER, ZDECIMALDATA DECIMAL, ZDATEDATA TIMESTAMP,
                                 ZCHECKBOXDATA INTEGER);
CREATE TABLE ZSUBITEM (Z_PK INTEGER PRIMARY KEY, ZRECEIPT INTEGER, ZNAME VARCHAR, ZAMOUNTASSTRING VARCHAR,
                       ZNOTE VARCHAR);
)sql";

// A library of every case the import tells apart: documents by path, in a
// folder of their own, damaged, behind a link, out of the package, a FIFO;
// two spellings of one field; a parent cycle among collections.
const char* const kLibrary = R"sql(
INSERT INTO Z_METADATA VALUES (1, 'AB12-CD', NULL);
INSERT INTO ZCATEGORY VALUES (1, 'Travel'), (2, 'Food'), (3, 'Trash only');
INSERT INTO ZSUBCATEGORY VALUES (1, 'Taxi');
INSERT INTO ZTAG VALUES (1, 'work'), (2, 'Old');
INSERT INTO ZPAYMENTMETHOD VALUES (1, 'Visa', 2), (2, 'Cash', 3);
INSERT INTO ZDATATYPE VALUES (1, 1, 'Receipt'), (2, 3, 'Invoice');
INSERT INTO ZCUSTOMITEM VALUES (2, 20, 4, 'Vendor'), (3, 21, 4, 'véndor'), (4, 22, 2, 'Miles');
INSERT INTO Z_13DATATYPES VALUES (2, 2), (3, 1);
INSERT INTO ZCOLLECTION VALUES (1, 'Library', 0, NULL, 0, NULL), (2, 'Trips', 1, 1, 1, NULL),
    (3, 'Paris', 1, 2, 2, NULL), (5, 'Loop A', 1, 6, 3, NULL), (6, 'Loop B', 1, 5, 4, NULL),
    (4, 'Big', 1, NULL, 5, x'01');
INSERT INTO ZRECEIPT VALUES
 (1, 5, 'Taxi Co', 726710400, 726796800, 19.99, '€19.99', 3.2, 2, 'Airport', 'TAXI 19.99', 'Documents/1.pdf',
  'taxi.jpg', 1, 0, 1, 1, 1, 1, 2, 'A-1'),
 (2, 5, 'Bakery', 726710400.5, NULL, 0.30000000000000004, '$0.30', 0.3, NULL, NULL, NULL, 'Documents/2.png',
  'bread.png', 0, 0, 0, 2, NULL, 2, 1, NULL),
 (3, 5, 'Kiosk', NULL, NULL, 12.345, NULL, NULL, -1, NULL, NULL, 'Documents/3.pdf', 'kiosk.pdf', 0, 0, 0,
  NULL, NULL, NULL, NULL, NULL),
 (4, 5, 'Broken', NULL, NULL, 4, NULL, NULL, NULL, NULL, NULL, 'Documents/4.png', 'broken.png', 0, 0, 0,
  NULL, NULL, NULL, NULL, NULL),
 (5, 5, 'Linked', NULL, NULL, 5, NULL, NULL, NULL, NULL, NULL, 'Documents/5.pdf', NULL, 0, 0, 0,
  NULL, NULL, NULL, NULL, NULL),
 (6, 5, 'Escape', NULL, NULL, 6, NULL, NULL, NULL, NULL, NULL, '../outside.pdf', NULL, 0, 0, 0,
  NULL, NULL, NULL, NULL, NULL),
 (7, 5, 'Trashed', NULL, NULL, 7, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, 1, 0, 3, NULL, NULL, NULL, NULL),
 (8, 5, 'No file', NULL, NULL, NULL, NULL, 1, NULL, ' ', NULL, NULL, NULL, 0, 0, 0,
  NULL, NULL, NULL, NULL, NULL),
 (9, 5, 'Fifo', NULL, NULL, 9, NULL, NULL, NULL, NULL, NULL, 'Documents/9.pdf', NULL, 0, 0, 0,
  NULL, NULL, NULL, NULL, NULL);
INSERT INTO Z_5TAGS VALUES (1, 1), (7, 2);
INSERT INTO Z_5COLLECTIONS VALUES (1, 3), (2, 2), (2, 5);
INSERT INTO ZCUSTOMRECEIPTITEM VALUES (1, 1, 2, ' Uber ', NULL, NULL, NULL, NULL),
    (2, 1, 4, NULL, 12, 0, NULL, NULL), (3, 2, 3, 'Corner', NULL, NULL, NULL, NULL);
INSERT INTO ZSUBITEM VALUES (1, 1, 'Toll', '2.50', NULL), (2, 1, 'Bags', NULL, 'two');
)sql";

// Seconds after 2001-01-01 for 2024-01-11 (the taxi's date).
constexpr double taxiDay = 726'710'400;

// Goes into the importer as its describePicture function. The kind comes from the bytes alone, as
// no file name is passed in, which is why a PNG cut short can still be given a content type.
PictureFacts captureFacts(const QByteArray& bytes)
{
    const capture::FileKind kind = capture::detect(bytes);
    PictureFacts facts;
    facts.contentType = capture::contentType(kind);
    // One call gives both the page count and the thumbnail. The thumbnail may be missing: for the
    // 40-byte PNG of the sample library the test expects none, while the attachment itself is
    // kept.
    const auto summary = capture::Thumbnailer::summary(bytes, kind, capture::Thumbnailer::maximumPixelSize);
    facts.pageCount = summary.pageCount;
    facts.thumbnail = summary.thumbnailJPEG;
    return facts;
}

// Lowercase hex of the digest, the form in which the tests expect both the attachment's hash and
// the receipt's content hash.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Holds both sides of an import: the Paperless package under work_, and the target store in
// container_, which comes from StoreTest. Each test gets a fresh fixture and so starts with its
// own empty directory.
class PaperlessImportTest : public testsupport::StoreTest<&core::SchemaV4::schema> {
protected:
    // Runs once, before the first fixture is built. The order matters because the PNG and PDF
    // samples are members, made while the fixture is being constructed, and by then the
    // application object is there.
    static void SetUpTestSuite() { testsupport::guiApplication(); }

    // The folder name counts: without its suffix it becomes the name of the imported book, here
    // "Receipts 2024".
    QString package() const { return work_.filePath(QStringLiteral("Receipts 2024.paperless")); }
    QString store() const { return package() + QStringLiteral("/DocumentWallet.documentwalletsql"); }
    QString document(const QString& name) const { return package() + QStringLiteral("/Documents/") + name; }

    // Runs the schema and the rows as one script. The package folder has to be made first, since
    // SQLite creates a database file but not its directory. Call it once in a test, as a second
    // CREATE TABLE for the same names would fail; later changes go through sqliteShell. The rows
    // are read as UTF-8, which the euro sign and the accented field name need.
    void makeStore(const char* rows)
    {
        QDir().mkpath(package());
        testsupport::sqliteShell(store(), QString::fromUtf8(kSchema) + QString::fromUtf8(rows));
    }

    // Lays out the files to match the ZPATH values in kLibrary. Items 7 and 8 have no path and so
    // get no file.
    void makeSampleLibrary()
    {
        makeStore(kLibrary);
        writeFile(document(QStringLiteral("1.pdf")), pdf_);
        writeFile(document(QStringLiteral("2.png")), png_);
        // Item 3's row says Documents/3.pdf, yet no such file is made; there is a folder named 3
        // instead. The hidden file is a decoy, so that taking any entry of the folder would give
        // the wrong document.
        writeFile(document(QStringLiteral("3/.hidden")), "x");
        writeFile(document(QStringLiteral("3/scan.pdf")), pdf_);
        // Forty bytes keep the 8-byte PNG signature and the 25-byte header chunk, 33 in all, so
        // the file is still recognisable as a PNG but has no complete picture data.
        writeFile(document(QStringLiteral("4.png")), png_.left(40));
        // The target of the link is a complete PDF. If the link were followed, item 5 would get an
        // attachment, so its absence shows that the link was refused and not that the target was
        // bad.
        writeFile(work_.filePath(QStringLiteral("secret.pdf")), pdf_);
        ASSERT_EQ(::symlink(QFile::encodeName(work_.filePath(QStringLiteral("secret.pdf"))).constData(),
                            QFile::encodeName(document(QStringLiteral("5.pdf"))).constData()),
                  0);
        // From the package folder, ../outside.pdf leads to exactly this file. It has to exist, or
        // item 6 would count as missing even without a check on the path.
        writeFile(work_.filePath(QStringLiteral("outside.pdf")), pdf_);
        // Nothing ever writes to this FIFO, so an ordinary blocking open for reading would wait
        // for ever. An importer that opened item 9 that way would hang the test.
        ASSERT_EQ(::mkfifo(QFile::encodeName(document(QStringLiteral("9.pdf"))).constData(), 0600), 0);
    }

    // Each call gives a new importer over the same package, so a repeated run can know of the
    // earlier one only through the target store. The work folder has a fixed path, which lets
    // tests check that it is gone afterwards.
    PaperlessImporter importer() const
    {
        PaperlessImporter importer(PaperlessSource{package()},
                                   work_.filePath(QStringLiteral("qb-paperless-1")));
        importer.describePicture = captureFacts;
        return importer;
    }

    // Runs an import that is expected to succeed, with EUR as the fallback currency and no stop
    // flag. It returns a value, so it cannot use ASSERT; on failure it records the error and
    // returns an empty report, and the caller's own checks then run without touching a missing
    // result.
    PaperlessImportReport runOK(const PaperlessImporter& importer,
                                const std::optional<QString>& merchantField = std::nullopt,
                                QList<std::pair<qint64, qint64>>* progress = nullptr)
    {
        auto result = importer.run(*container_, QStringLiteral("EUR"), {}, merchantField,
                                   [&](qint64 done, qint64 total) {
                                       // Progress is recorded only for callers that pass a list;
                                       // the others can leave it null.
                                       if (progress)
                                           progress->append({done, total});
                                   });
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().description.toStdString());
        return result.ok() ? *result : PaperlessImportReport{};
    }

    // Every call replaces context_ with a new context, so the result comes from the store as saved
    // and not from objects an earlier call had loaded. The context is kept in a member to outlive
    // the call while the test follows relationships. Only the objects of the latest call belong to
    // context_, so fetch again before changing and saving one.
    template <typename Model>
    QList<std::shared_ptr<Model>> all()
    {
        context_ = std::make_unique<ModelContext>(*container_);
        auto fetched = context_->fetch<Model>(FetchDescriptor::of<Model>());
        EXPECT_TRUE(fetched.ok());
        return fetched.ok() ? *fetched : QList<std::shared_ptr<Model>>{};
    }

    // Finds a receipt by the key the import gives it: item 1 of the sample library is
    // "paperless:AB12-CD:item:1". Returns null when no receipt carries the key, as for an item in
    // the trash. It goes through all(), so it replaces context_ as well.
    std::shared_ptr<core::Receipt> receipt(qint64 pk, const QString& uuid = QStringLiteral("AB12-CD"))
    {
        const QString key = QStringLiteral("paperless:%1:item:%2").arg(uuid).arg(pk);
        for (const auto& each : all<core::Receipt>()) {
            if (each->legacyID() == key)
                return each;
        }
        return nullptr;
    }

    // Sorted, so that comparisons don't depend on the order of the fetch. The sort is by character
    // code, which puts capitals first: "Taxi" before "work".
    template <typename Model>
    QStringList names()
    {
        QStringList list;
        for (const auto& each : all<Model>())
            list.append(each->name());
        list.sort();
        return list;
    }

    QTemporaryDir work_;
    // Made from container_, which belongs to the base class. Members of the derived class are
    // destroyed first, so the context goes before its container.
    std::unique_ptr<ModelContext> context_;
    const QByteArray png_ = testsupport::pngBytes(Qt::red, QSize(20, 30));
    // Two pages, so that the page count checked later can't be a default of one.
    const QByteArray pdf_ = testsupport::pdf::pagesPdf(2);
};

TEST_F(PaperlessImportTest, summaryCountsTheLibraryAndChangesNothing)
{
    makeSampleLibrary();
    const PaperlessImporter paperless = importer();
    auto summary = paperless.summarize();
    ASSERT_TRUE(summary.ok());
    // kLibrary has nine receipt rows, one of them marked as trash. The fields "Vendor" and
    // "véndor" are offered as a single name, and "Miles", which holds numbers, is not offered.
    EXPECT_EQ(*summary, (PaperlessSummary{9, 1, 4, 3, {QStringLiteral("Vendor")}}));
    EXPECT_FALSE(QFileInfo::exists(paperless.workFolder)) << "the copy of the store is gone";
    EXPECT_TRUE(all<core::Receipt>().isEmpty());
}

TEST_F(PaperlessImportTest, everyItemArrivesWithItsAmountVocabularyAndDocument)
{
    makeSampleLibrary();
    const PaperlessImporter paperless = importer();
    // The field is asked for in capitals although the library spells it "Vendor", so the choice of
    // merchant field must not depend on case.
    const PaperlessImportReport report = runOK(paperless, QStringLiteral("VENDOR"));

    EXPECT_EQ(report.bookName, QStringLiteral("Receipts 2024"));
    // Nine rows less the one in the trash. Items without a usable document are imported all the
    // same and named in missingFiles.
    EXPECT_EQ(report.imported, 8);
    EXPECT_EQ(report.skippedTrash, 1);
    EXPECT_EQ(report.alreadyPresent, 0);
    // A picture cut short is attached all the same, without a thumbnail.
    EXPECT_EQ(report.missingFiles,
              (QStringList{QStringLiteral("Linked"), QStringLiteral("Escape"), QStringLiteral("Fifo")}));
    // "Trash only" is used by item 7 alone, which stays behind, so the category is not created.
    // The tag "Old" is left out in the same way.
    EXPECT_EQ(report.createdCategories, (QStringList{QStringLiteral("Food"), QStringLiteral("Travel")}));
    EXPECT_EQ(report.createdTypes, QStringList{QStringLiteral("Invoice")});
    // Three fields come from two places: the two spellings of Vendor make one, Miles is the
    // second, and "Custom 1" stands for the ZCUSTOM1 column of the receipt row, filled only for
    // item 1.
    EXPECT_EQ(report.createdFields,
              (QStringList{QStringLiteral("Vendor"), QStringLiteral("Miles"), QStringLiteral("Custom 1")}));
    // A parent comes before its child. Loop A and Loop B name each other as parent, so one of them
    // has to become a top folder: Loop B does, and Loop A follows as its child. "Library" makes no
    // folder.
    EXPECT_EQ(report.createdFolders, (QStringList{QStringLiteral("Trips"), QStringLiteral("Paris"),
                                                  QStringLiteral("Loop B"), QStringLiteral("Loop A")}));
    // "Big" is the one collection with a ZSMARTSEARCH value. It is reported by name and makes no
    // folder.
    EXPECT_EQ(report.smartCollections, QStringList{QStringLiteral("Big")});
    EXPECT_FALSE(QFileInfo::exists(paperless.workFolder));

    // Amounts exact, rounded to cents half away from zero.
    const QList<std::pair<qint64, const char*>> totals = {{1, "19.99"}, {2, "0.3"}, {3, "12.35"},
                                                          {4, "4"},     {8, "0"},   {9, "9"}};
    // Item 2 is stored as 0.30000000000000004 and must come out as exactly 0.3, item 3 goes from
    // 12.345 to 12.35, and item 8, whose amount is NULL, becomes 0.
    for (const auto& [pk, total] : totals) {
        auto found = receipt(pk);
        ASSERT_TRUE(found) << pk;
        EXPECT_EQ(found->total(), dec(total)) << pk;
    }
    EXPECT_EQ(receipt(7), nullptr) << "items in the trash stay behind";

    auto taxi = receipt(1);
    EXPECT_EQ(taxi->currencyCode(), QStringLiteral("EUR"));
    EXPECT_EQ(taxi->merchantName(), QStringLiteral("Uber")) << "the merchant field wins, trimmed";
    EXPECT_EQ(taxi->purchaseDate(), foundation::Date(taxiDay));
    // The creation date is the import date of the row, one day (86,400 seconds) after the
    // purchase.
    EXPECT_EQ(taxi->createdAt(), foundation::Date(taxiDay + 86'400));
    EXPECT_EQ(taxi->taxAmountEntered(), dec("3.2"));
    EXPECT_EQ(taxi->tipAmount(), dec("2"));
    // The payment method follows ZTYPE and not the name: 2 gives card here, 3 gives cash for the
    // bakery, and an item without a method is unknown.
    EXPECT_EQ(taxi->paymentMethod(), core::PaymentMethod::card);
    EXPECT_EQ(taxi->reimbursement(), core::Reimbursement::pending);
    EXPECT_EQ(taxi->reimbursedAt(), std::nullopt);
    // Follows the inbox mark: item 1 has 1 and needs review, while the bakery has 0 and counts as
    // confirmed.
    EXPECT_EQ(taxi->reviewState(), core::ReviewState::needsReview);
    // The sub-items are added to the item's own note, one line each: the name followed by whatever
    // the row has, an amount for "Toll" and a note for "Bags".
    EXPECT_EQ(taxi->notes(), QStringLiteral("Airport\nToll 2.50\nBags two"));
    EXPECT_EQ(taxi->recognizedText(), QStringLiteral("TAXI 19.99"));
    ASSERT_TRUE(taxi->category());
    EXPECT_EQ(taxi->category()->name(), QStringLiteral("Travel"));
    QStringList tagNames;
    for (const auto& tag : taxi->tags())
        tagNames.append(tag->name());
    tagNames.sort();
    EXPECT_EQ(tagNames, (QStringList{QStringLiteral("Taxi"), QStringLiteral("work")}))
        << "the subcategory too";
    ASSERT_TRUE(taxi->documentType());
    EXPECT_EQ(taxi->documentType()->name(), QStringLiteral("Invoice"));
    ASSERT_EQ(taxi->folders().size(), 1);
    EXPECT_EQ(taxi->folders().first()->name(), QStringLiteral("Paris"));
    ASSERT_TRUE(taxi->folders().first()->parent());
    EXPECT_EQ(taxi->folders().first()->parent()->name(), QStringLiteral("Trips"));
    // Collected into a map, so the order in which the values come back doesn't matter. A value is
    // shown by its text, else its number, else as an empty string.
    QMap<QString, QString> values;
    for (const auto& value : taxi->customValues())
        values.insert(value->field()->name(), value->text()     ? *value->text()
                                              : value->number() ? value->number()->toString()
                                                                : QString());
    // The merchant name was trimmed, but the field keeps " Uber " as it was stored. The row for
    // Miles has 12 as integer and 0 as decimal, and 12 is the value expected.
    EXPECT_EQ(values, (QMap<QString, QString>{{QStringLiteral("Vendor"), QStringLiteral(" Uber ")},
                                              {QStringLiteral("Miles"), QStringLiteral("12")},
                                              {QStringLiteral("Custom 1"), QStringLiteral("A-1")}}));
    ASSERT_EQ(taxi->attachments().size(), 1);
    const auto taxiFile = taxi->attachments().first();
    EXPECT_EQ(taxiFile->originalFilename(), QStringLiteral("taxi.pdf")) << "a PDF is named as one";
    EXPECT_EQ(taxiFile->contentType(), QStringLiteral("com.adobe.pdf"));
    EXPECT_EQ(taxiFile->pageCount(), 2);
    EXPECT_EQ(taxiFile->sha256(), sha256(pdf_));
    EXPECT_EQ(taxiFile->blob()->data(), pdf_);
    EXPECT_EQ(taxi->contentHash(), sha256(pdf_));
    ASSERT_TRUE(taxi->merchant()) << "merchants are linked after the batches";
    EXPECT_EQ(taxi->merchant()->name(), QStringLiteral("Uber"));

    auto bakery = receipt(2);
    EXPECT_EQ(bakery->currencyCode(), QStringLiteral("USD")) << "a dollar sign with a euro fallback";
    EXPECT_EQ(bakery->documentType(), nullptr) << "a reserved type is no document type";
    // As doubles, 0.3 and 0.30000000000000004 differ. They are equal only after rounding, so the
    // tax has to be compared with the rounded total.
    EXPECT_EQ(bakery->taxAmountEntered(), std::nullopt) << "a tax equal to the total is left out";
    EXPECT_EQ(bakery->paymentMethod(), core::PaymentMethod::cash);
    EXPECT_EQ(bakery->reviewState(), core::ReviewState::confirmed);
    ASSERT_EQ(bakery->attachments().size(), 1);
    EXPECT_EQ(bakery->attachments().first()->blob()->data(), png_);
    EXPECT_EQ(bakery->attachments().first()->originalFilename(), QStringLiteral("bread.png"));
    // Trips and Loop A: a collection in a parent cycle still keeps its receipts.
    ASSERT_EQ(bakery->folders().size(), 2);

    auto kiosk = receipt(3);
    EXPECT_EQ(kiosk->currencyCode(), QStringLiteral("EUR"));
    // The row has a tip of -1, which must not arrive as a negative amount.
    EXPECT_EQ(kiosk->tipAmount(), std::nullopt);
    ASSERT_EQ(kiosk->attachments().size(), 1);
    EXPECT_EQ(kiosk->attachments().first()->originalFilename(), QStringLiteral("scan.pdf"))
        << "the folder's visible document, under its own name";

    auto broken = receipt(4);
    ASSERT_EQ(broken->attachments().size(), 1);
    const auto brokenFile = broken->attachments().first();
    EXPECT_EQ(brokenFile->blob()->data(), png_.left(40));
    EXPECT_EQ(brokenFile->contentType(), QStringLiteral("public.png"));
    EXPECT_EQ(brokenFile->thumbnail(), std::nullopt);
    // The hash is taken over the 40 bytes as they stand, so a damaged document has a content hash
    // too.
    EXPECT_EQ(broken->contentHash(), sha256(png_.left(40)));

    // Items 5, 6 and 9 name a document that is not taken. Item 8 names none at all, so it has no
    // attachment either but is not among the missing files.
    for (qint64 pk : {5, 6, 8, 9})
        EXPECT_TRUE(receipt(pk)->attachments().isEmpty()) << pk;
    // The stored note is a single space and counts as no note.
    EXPECT_EQ(receipt(8)->notes(), std::nullopt);
    EXPECT_EQ(receipt(8)->paymentMethod(), core::PaymentMethod::unknown);

    // The folders: the cycle is cut at the top; nothing else is a child of
    // the library collection.
    QMap<QString, QString> parents;
    for (const auto& folder : all<core::Folder>())
        parents.insert(folder->name(), folder->parent() ? folder->parent()->name() : QString());
    EXPECT_EQ(parents, (QMap<QString, QString>{{QStringLiteral("Trips"), QString()},
                                               {QStringLiteral("Paris"), QStringLiteral("Trips")},
                                               {QStringLiteral("Loop B"), QString()},
                                               {QStringLiteral("Loop A"), QStringLiteral("Loop B")}}));
    // One field for both spellings, shown for the invoice and without a type.
    for (const auto& field : all<core::CustomField>()) {
        // Of the two spellings, "Vendor" is linked to Invoice and "véndor" to the reserved type
        // Receipt. As that type is not created, its link turns into showing the field without a
        // type, and the merged field carries both settings.
        if (field->name() != u"Vendor")
            continue;
        EXPECT_TRUE(field->showsWithoutType());
        ASSERT_EQ(field->documentTypes().size(), 1);
        EXPECT_EQ(field->documentTypes().first()->name(), QStringLiteral("Invoice"));
    }
    EXPECT_EQ(names<core::ReceiptTag>(), (QStringList{QStringLiteral("Taxi"), QStringLiteral("work")}));
    EXPECT_EQ(names<core::ReceiptCategory>(),
              (QStringList{QStringLiteral("Food"), QStringLiteral("Travel")}));

    // As another program sees the library.
    EXPECT_EQ(shell(QStringLiteral(
                  "SELECT COUNT(*) FROM ZRECEIPT WHERE ZLEGACYID LIKE 'paperless:AB12-CD:item:%';")),
              QStringLiteral("8"));
    EXPECT_EQ(shell(QStringLiteral("SELECT ZNAME, ZLEGACYID FROM ZBOOK;")),
              QStringLiteral("Receipts 2024|paperless:AB12-CD:library"));
    // One each for items 1 to 4.
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPTATTACHMENT;")), QStringLiteral("4"));
}

TEST_F(PaperlessImportTest, aSecondRunAddsNothingAndADeletedReceiptIsImportedAgain)
{
    makeSampleLibrary();
    // Sets up the state for the second run; only the number of receipts is kept from it.
    runOK(importer());
    const qint64 receipts = all<core::Receipt>().size();

    PaperlessImportReport second = runOK(importer());
    EXPECT_EQ(second.imported, 0);
    EXPECT_EQ(second.alreadyPresent, 8);
    EXPECT_EQ(second.skippedTrash, 1);
    EXPECT_TRUE(second.createdCategories.isEmpty());
    EXPECT_TRUE(second.createdTypes.isEmpty());
    EXPECT_TRUE(second.createdFields.isEmpty());
    EXPECT_TRUE(second.createdFolders.isEmpty());
    // The three items without a usable document are already present, so they are not reported as
    // missing again.
    EXPECT_TRUE(second.missingFiles.isEmpty());
    EXPECT_EQ(all<core::Receipt>().size(), receipts);
    EXPECT_EQ(all<core::Book>().size(), 1);
    EXPECT_EQ(all<core::ReceiptTag>().size(), 2);
    EXPECT_EQ(all<core::CustomField>().size(), 3);
    EXPECT_EQ(all<core::Folder>().size(), 4);
    EXPECT_EQ(all<core::DocumentType>().size(), 1);

    // A receipt in Recently Deleted gives its key up.
    auto deleted = receipt(2);
    deleted->setDeletedAt(foundation::Date::now());
    ASSERT_TRUE(context_->save().ok());
    PaperlessImportReport third = runOK(importer());
    EXPECT_EQ(third.replacedDeleted, 1);
    EXPECT_EQ(third.imported, 1);
    EXPECT_EQ(third.alreadyPresent, 7);
    // The deleted receipt stays in the store beside its replacement, hence one more than before.
    // The eight items now split into seven already present and one imported.
    EXPECT_EQ(all<core::Receipt>().size(), receipts + 1);
    EXPECT_EQ(
        shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NOT NULL AND ZLEGACYID IS "
                             "NULL;")),
        QStringLiteral("1"));
    // The old receipt has lost its key, so the lookup can only find the new one, which is not
    // deleted.
    EXPECT_EQ(receipt(2)->deletedAt(), std::nullopt);
}

TEST_F(PaperlessImportTest, theVocabularyOfThePersonIsUsedAsItStands)
{
    makeSampleLibrary();
    // A book named like the package, a category and a field of the person's.
    {
        // A context of its own in a narrow scope: it is saved and gone before the import starts.
        // Both names differ from the library's in case only, "receipts 2024" and "TRAVEL", so a
        // match that minded case would create duplicates.
        ModelContext context(*container_);
        context.insert(core::Book::make(QStringLiteral("receipts 2024"), std::nullopt));
        auto category = core::ReceiptCategory::make(QStringLiteral("TRAVEL"), QStringLiteral("car"),
                                                    QStringLiteral("#FF0000"));
        context.insert(category);
        ASSERT_TRUE(context.save().ok());
    }
    PaperlessImportReport report = runOK(importer());
    EXPECT_EQ(report.createdCategories, QStringList{QStringLiteral("Food")});
    ASSERT_EQ(all<core::Book>().size(), 1);
    EXPECT_EQ(all<core::Book>().first()->legacyID(), std::nullopt) << "a book found by name keeps no key";
    EXPECT_EQ(receipt(1)->book()->name(), QStringLiteral("receipts 2024"));
    EXPECT_EQ(receipt(1)->category()->name(), QStringLiteral("TRAVEL"));
    EXPECT_EQ(receipt(1)->merchantName(), QStringLiteral("Taxi Co")) << "no merchant field: Paperless's own";
}

TEST_F(PaperlessImportTest, itemsGoInBatchesWithProgressAfterEach)
{
    QString rows = QStringLiteral("INSERT INTO Z_METADATA VALUES (1, 'B-1', NULL);\n");
    // One argument fills every %1 in the row, so item 7 becomes 'Shop 7' with an amount of 7.5. No
    // path is given, which keeps documents out of this test.
    for (int pk = 1; pk <= 120; ++pk)
        rows +=
            QStringLiteral("INSERT INTO ZRECEIPT (Z_PK, ZMERCHANT, ZAMOUNT) VALUES (%1, 'Shop %1', %1.5);\n")
                .arg(pk);
    makeStore(rows.toUtf8().constData());
    QList<std::pair<qint64, qint64>> progress;
    PaperlessImportReport report = runOK(importer(), std::nullopt, &progress);
    EXPECT_EQ(report.imported, 120);
    // batchCount is left at its default, and 120 items arrive as batches of 50, 50 and 20. Each
    // call gives the items done so far and the total.
    EXPECT_EQ(progress, (QList<std::pair<qint64, qint64>>{{50, 120}, {100, 120}, {120, 120}}));

    progress.clear();
    report = runOK(importer(), std::nullopt, &progress);
    EXPECT_EQ(report.alreadyPresent, 120);
    EXPECT_TRUE(progress.isEmpty()) << "nothing to import runs no batch";
}

TEST_F(PaperlessImportTest, aStopBetweenBatchesKeepsWholeBatchesAndTheNextRunCompletes)
{
    QString rows = QStringLiteral("INSERT INTO Z_METADATA VALUES (1, 'B-2', NULL);\n");
    for (int pk = 1; pk <= 12; ++pk)
        rows += QStringLiteral("INSERT INTO ZRECEIPT (Z_PK, ZAMOUNT) VALUES (%1, 1);\n").arg(pk);
    makeStore(rows.toUtf8().constData());
    PaperlessImporter paperless = importer();
    paperless.batchCount = 5;
    std::atomic_bool stop = false;
    // The flag is raised by the first progress call, which comes after the first batch of five.
    // The run then ends with an error, yet those five receipts are expected to stay in the store.
    auto stopped = paperless.run(
        *container_, QStringLiteral("EUR"), {}, std::nullopt, [&](qint64, qint64) { stop = true; }, &stop);
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(all<core::Receipt>().size(), 5);
    // runOK passes no stop flag, so the same importer can finish the work: 12 items less the 5
    // present leaves 7.
    const PaperlessImportReport rest = runOK(paperless);
    EXPECT_EQ(rest.alreadyPresent, 5);
    EXPECT_EQ(rest.imported, 7);
}

// The three cases build on one package, so their order matters: first an empty folder, then the
// encrypted bundle added, then a store file beside it.
TEST_F(PaperlessImportTest, libraryFailuresLeaveTheTargetUnchanged)
{
    QDir().mkpath(package());
    auto notALibrary = importer().run(*container_, QStringLiteral("EUR"), {}, std::nullopt, {});
    ASSERT_FALSE(notALibrary.ok());
    // run() wraps the import error inside its own error, while summarize() below returns the
    // import error directly.
    EXPECT_EQ(notALibrary.error().importError->kind, PaperlessImportError::Kind::notALibrary);

    QDir().mkpath(package() + QStringLiteral("/ReceiptWalletEncryptedData.sparsebundle"));
    auto encrypted = importer().summarize();
    ASSERT_FALSE(encrypted.ok());
    EXPECT_EQ(encrypted.error().kind, PaperlessImportError::Kind::encrypted);

    // The length is given because the text contains a zero byte, at which a plain C string would
    // end. The first 16 bytes are the proper SQLite header, so the file looks like a database
    // until its contents are read. The encrypted bundle is still there, but the result is now
    // unreadable: a store file that exists is tried first.
    writeFile(store(), QByteArray("SQLite format 3\0garbage garbage garbage", 40));
    auto damaged = importer().run(*container_, QStringLiteral("EUR"), {}, std::nullopt, {});
    ASSERT_FALSE(damaged.ok());
    EXPECT_EQ(damaged.error().importError->kind, PaperlessImportError::Kind::unreadable);
    EXPECT_TRUE(all<core::Book>().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(importer().workFolder));
}

// A store without Z_UUID: editing, then deleting, its first item in
// Paperless between imports brings nothing in twice; every key begins with
// `prefix`.
class PaperlessKeyTest : public PaperlessImportTest,
                         public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

// Three imports of one store, which is edited between them. The parameter gives the metadata row
// and the key prefix it should lead to.
TEST_P(PaperlessKeyTest, aStoreWithoutAUuidColumnIsKeyedByItsOwnIdentityNotByAnItem)
{
    const QString metadata = QString::fromLatin1(GetParam().first);
    const QString prefix = QString::fromLatin1(GetParam().second);
    // The buffer behind qPrintable lives until the end of this statement, which is long enough
    // because makeStore has used it by then.
    makeStore(qPrintable(metadata + QStringLiteral(R"sql(
INSERT INTO ZRECEIPT (Z_PK, Z_ENT, ZMERCHANT, ZIMPORTDATE, ZAMOUNT) VALUES
  (1, 5, 'First', 726710400, 1), (2, 5, 'Second', 726796800, 2), (3, 5, 'Third', 726883200, 3);
)sql")));
    const PaperlessImportReport first = runOK(importer());
    EXPECT_EQ(first.imported, 3);

    // Changes the name and the import date of the first item. If the store's identity were taken
    // from that item, all keys would now differ and three duplicates would be imported.
    testsupport::sqliteShell(
        store(),
        QStringLiteral("UPDATE ZRECEIPT SET ZMERCHANT = 'Renamed', ZIMPORTDATE = 1 WHERE Z_PK = 1;"));
    const PaperlessImportReport edited = runOK(importer());
    EXPECT_EQ(edited.imported, 0);
    EXPECT_EQ(edited.alreadyPresent, 3);
    // Removes the first item altogether, so that another one becomes the first. The receipt
    // already imported from it stays in the target, so three remain although the store now offers
    // two.
    testsupport::sqliteShell(store(), QStringLiteral("DELETE FROM ZRECEIPT WHERE Z_PK = 1;"));
    const PaperlessImportReport deleted = runOK(importer());
    EXPECT_EQ(deleted.imported, 0);
    EXPECT_EQ(deleted.alreadyPresent, 2);

    EXPECT_EQ(all<core::Receipt>().size(), 3);
    EXPECT_EQ(all<core::Book>().size(), 1);
    for (const auto& each : all<core::Receipt>())
        EXPECT_TRUE(each->legacyID()->startsWith(prefix)) << each->legacyID()->toStdString();
}

// The store UUID in the metadata property list, as Core Data writes it (a
// binary list: the text after its length marker); or no identity at all.
INSTANTIATE_TEST_SUITE_P(
    Identities, PaperlessKeyTest,
    ::testing::Values(
        std::pair{
            "INSERT INTO Z_METADATA VALUES (1, NULL, x'62706c6973743030d30102035f100b4e5353746f7265555549"
            "445f102430433946334135352d364431452d344237432d413246302d39334531443442354336413708');",
            "paperless:0C9F3A55-6D1E-4B7C-A2F0-93E1D4B5C6A7:"},
        std::pair{"INSERT INTO Z_METADATA VALUES (1, '  ', NULL);", "paperless:unknown:"}),
    [](const auto& info) { return info.index == 0 ? std::string("uuidInMetadata") : std::string("none"); });

// The prefix ends with a colon; the rest of a key, such as "item:1" or "library", follows directly
// after it.
TEST(PaperlessKeyPrefixTest, theStoresUuidMakesThePrefix)
{
    PaperlessLibrary named;
    named.uuid = QStringLiteral("U-1");
    EXPECT_EQ(PaperlessImporter::keyPrefix(named), QStringLiteral("paperless:U-1:"));
}

// The stored file decides. If it is a PDF in any case of letters, the last extension of the
// original name is replaced, so "a.b.tiff" gives "a.b.pdf", or one is added, so "notes" gives
// "notes.pdf". A name that already ends in pdf keeps its own spelling, and for any other stored
// file the original name is left alone.
TEST(PaperlessAttachmentNameTest, aStoredPdfIsNamedAsOne)
{
    const QList<std::tuple<const char*, const char*, const char*>> cases = {
        {"scan.jpg", "Documents/1.pdf", "scan.pdf"}, {"Scan.PDF", "Documents/1.pdf", "Scan.PDF"},
        {"notes", "Documents/1.PDF", "notes.pdf"},   {"photo.jpg", "Documents/1.png", "photo.jpg"},
        {"a.b.tiff", "x/y.pdf", "a.b.pdf"},
    };
    for (const auto& [original, stored, expected] : cases)
        EXPECT_EQ(
            PaperlessImporter::attachmentFileName(QString::fromUtf8(original), QString::fromUtf8(stored)),
            QString::fromUtf8(expected))
            << original;
}

// The child of the test below: imports the library it is given and is
// killed, by itself, while it reads the eighth document (in the second
// batch). Skipped unless started by that test.
TEST_F(PaperlessImportTest, childKilledWhileImporting)
{
    // The parent test passes both paths through the environment. In an ordinary run of the suite
    // the variable is not set and the test is skipped.
    const QByteArray source = qgetenv("QB_PAPERLESS_KILL_SOURCE");
    if (source.isEmpty())
        GTEST_SKIP() << "started only by the test of a killed import";
    // Opens the parent's store by path. The container_ of this fixture is a different store and
    // plays no part here.
    auto target = objectstore::ModelContainer::open(QString::fromUtf8(qgetenv("QB_PAPERLESS_KILL_STORE")),
                                                    core::SchemaV4::schema());
    ASSERT_TRUE(target.ok());
    PaperlessImporter paperless(PaperlessSource{QString::fromUtf8(source)},
                                work_.filePath(QStringLiteral("w")));
    paperless.batchCount = 5;
    // One document at a time, each read only when it is wanted, so that the
    // kill comes within the second batch.
    paperless.picturesReadAtOnce = 1;
    paperless.picturesReadAhead = 0;
    std::atomic_int documents = 0;
    paperless.describePicture = [&](const QByteArray&) {
        // With batches of five, the eighth document is the third of the second batch, so the first
        // is finished and the second is under way. SIGKILL cannot be caught: no destructor or
        // cleanup runs, and the store is left as a sudden end of the process leaves it.
        if (++documents == 8)
            ::raise(SIGKILL);
        return PictureFacts{QStringLiteral("public.png"), 1, std::nullopt, std::nullopt};
    };
    (void)paperless.run(**target, QStringLiteral("EUR"), {}, std::nullopt, {});
    // Reached only if the process outlived the import. The child then ends with an ordinary
    // failure, which the parent tells apart from a kill.
    FAIL() << "the import was not killed";
}

TEST_F(PaperlessImportTest, aKilledImportKeepsWholeBatchesAndTheNextRunCompletesIt)
{
    QString rows = QStringLiteral("INSERT INTO Z_METADATA VALUES (1, 'K-1', NULL);\n");
    for (int pk = 1; pk <= 12; ++pk) {
        rows += QStringLiteral(
                    "INSERT INTO ZRECEIPT (Z_PK, ZAMOUNT, ZPATH) VALUES (%1, %1.25, 'Documents/%1.png');\n")
                    .arg(pk);
    }
    makeStore(rows.toUtf8().constData());
    // Each picture has its own shade of red, so no two documents share their bytes. The largest
    // value, 12 times 20, is 240 and stays within the range of a colour channel.
    for (int pk = 1; pk <= 12; ++pk)
        writeFile(document(QStringLiteral("%1.png").arg(pk)), testsupport::pngBytes(QColor(pk * 20, 0, 0)));
    // Lets go of the store before the child opens it, so that only one process has it open. No
    // context exists yet, as all() has not been called in this test.
    container_.reset();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QB_PAPERLESS_KILL_SOURCE"), package());
    env.insert(QStringLiteral("QB_PAPERLESS_KILL_STORE"), storePath());
    child.setProcessEnvironment(env);
    // Starts this same program again with a filter that picks only the child test.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PaperlessImportTest.childKilledWhileImporting")});
    ASSERT_TRUE(child.waitForFinished(120'000));
    // CrashExit means that the child was ended by a signal. A child that was skipped or failed its
    // checks would exit normally, so this also proves that the import was really under way.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

    // The first batch is there whole, each receipt with its document;
    // nothing of the second.
    container_ = open();
    ASSERT_TRUE(container_);
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT;")), QStringLiteral("5"));
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPTATTACHMENT;")), QStringLiteral("5"));

    // A new importer with the usual picture function. It has to continue from what the store
    // holds, since nothing else is left of the killed run.
    PaperlessImporter paperless = importer();
    paperless.batchCount = 5;
    const PaperlessImportReport rest = runOK(paperless);
    EXPECT_EQ(rest.alreadyPresent, 5);
    EXPECT_EQ(rest.imported, 7);
    const auto receipts = all<core::Receipt>();
    EXPECT_EQ(receipts.size(), 12);
    // One attachment each, in both the receipts from before the kill and those added now: nothing
    // was lost and nothing was attached twice.
    for (const auto& each : receipts)
        EXPECT_EQ(each->attachments().size(), 1) << each->legacyID()->toStdString();
}

} // namespace
} // namespace qb::legacyimport
