/*
 * Imports libraries of the predecessor, built on disk by LegacyStoreFixture, into a fresh object
 * store and checks what arrives. A typical test fills a store and its images folder, lets the
 * fixture close, runs a LegacyImporter over the folder, and compares both the returned
 * ImportReport and the objects fetched back from the container. Smaller tests call the stages
 * directly: version detection, snapshot and summary, region choice, date filtering, the raw SQL
 * check and the report's JSON. Each test has its own temporary folder, which also holds the
 * importer's working copy.
 */
#include "LegacyStoreFixture.h"

#include "QBLegacyImport/Predecessor/ImportReport.h"
#include "QBLegacyImport/Predecessor/LegacyCategoryStyle.h"
#include "QBLegacyImport/Predecessor/LegacyImporter.h"
#include "QBLegacyImport/Predecessor/LegacyLibrary.h"
#include "QBLegacyImport/Predecessor/RawLegacyCheck.h"

#include "QBCapture/Attachments/FileKind.h"
#include "QBCapture/Attachments/Thumbnailer.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/MigrationState.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/SchemaV4.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <cerrno>
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

#include "DecimalText.h"
#include "GuiApplication.h"
#include "PngBytes.h"
#include "StoreTest.h"

namespace qb::legacyimport {
namespace {

using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using testing::LegacyStoreFixture;
using testsupport::dec;

// Seconds after 2001-01-01 for a day of 2024.
double day2024(int day)
{
    // The base is 8401 whole days, so results fall on midnight UTC; day 0 is 2 January 2024 and
    // day 10 is 12 January.
    return 725'846'400.0 + day * 86'400.0;
}

// Describes pictures with the real capture code, so the import tests cover the true detection and
// thumbnails. The kind comes from the bytes alone, as no file name is passed in; facts not set
// here keep their defaults.
LegacyImporter::PictureFacts captureFacts(const QByteArray& bytes)
{
    const capture::FileKind kind = capture::detect(bytes);
    LegacyImporter::PictureFacts facts;
    facts.contentType = capture::contentType(kind);
    const auto summary = capture::Thumbnailer::summary(bytes, kind, capture::Thumbnailer::maximumPixelSize);
    facts.pageCount = summary.pageCount;
    facts.thumbnail = summary.thumbnailJPEG;
    return facts;
}

// Shared ground of the import tests: a temporary folder for the old library and the working copy,
// beside the inherited container_ that receives the import.
class LegacyImportTest : public testsupport::StoreTest<&core::SchemaV4::schema> {
protected:
    // Runs once, before the suite's first test, so the application object exists by the time
    // pictures are drawn and scaled.
    static void SetUpTestSuite() { testsupport::guiApplication(); }

    QString sourceFolder() const { return work_.filePath(QStringLiteral("Quillbin")); }

    // Returned by value, so a test can change limits or callbacks before it runs the import. The
    // fixed en_US locale keeps the choice of region and currency independent of the machine's own
    // settings.
    LegacyImporter importer(LegacyImporter::Mode mode = LegacyImporter::Mode::firstRun) const
    {
        LegacyImporter importer(LegacySource{sourceFolder()}, mode, work_.filePath(QStringLiteral("Work")));
        importer.defaultsLocale = QLocale(QStringLiteral("en_US"));
        importer.describePicture = captureFacts;
        return importer;
    }

    // After a failure it records the error and returns an empty report, so the caller's later
    // checks fail instead of reading a missing result. A null progress list means the steps are
    // dropped.
    ImportReport runOK(const LegacyImporter& importer, QList<LegacyImporter::Progress>* progress = nullptr)
    {
        auto result = importer.run(*container_, [&](const LegacyImporter::Progress& p) {
            if (progress)
                progress->append(p);
        });
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().description.toStdString());
        return result.ok() ? *result : ImportReport{};
    }

    // A new context is made for each call, so the objects come from the container as the importer
    // left it. It replaces the context behind the previous call's objects; use those before
    // calling again.
    template <typename Model>
    QList<std::shared_ptr<Model>> all()
    {
        context_ = std::make_unique<ModelContext>(*container_);
        auto fetched = context_->fetch<Model>(FetchDescriptor::of<Model>());
        EXPECT_TRUE(fetched.ok());
        return fetched.ok() ? *fetched : QList<std::shared_ptr<Model>>{};
    }

    // The suffix takes in the entity and the whole key, so "/Apodikseis/p1" does not match p10 or
    // p11, and the store's own identifier need not be known. Receipts without a legacy ID are
    // passed over, and null means that none matched.
    std::shared_ptr<core::Receipt> receiptWith(const QString& legacySuffix)
    {
        for (const auto& receipt : all<core::Receipt>()) {
            if (receipt->legacyID() && receipt->legacyID()->endsWith(legacySuffix))
                return receipt;
        }
        return nullptr;
    }

    // A library of every kind of object the version holds: two books, one
    // without receipts, an unassigned receipt, a REAL amount that prints
    // differently through SQLite's own text, three decimals, pictures.
    void makeSampleLibrary(int version)
    {
        LegacyStoreFixture store(sourceFolder(), version);
        // insert returns the new row's key, which later rows store as their relationship value.
        // Categories therefore come before the books, and both before the receipts that point to
        // them.
        const qint64 fuel = store.insert(QStringLiteral("katigoria"), {{"NAME", QStringLiteral("Fuel")}});
        const qint64 food = store.insert(QStringLiteral("katigoria"), {{"NAME", QStringLiteral("Φαγητό")}});
        const qint64 home = store.insert(QStringLiteral("Accounts"), {{"NAME", QStringLiteral("Home")},
                                                                      {"ETOS", 2024},
                                                                      {"STOXOS", 1500.0},
                                                                      {"ONOMA", QStringLiteral(" Anna ")},
                                                                      {"ELEGXOSAFM", 1},
                                                                      {"AUTOCOMPLETE", 2},
                                                                      {"DEFAULTKATIGORIA", food}});
        // A year of 0 has to arrive as no year, and a book without receipts still gets its own
        // line in the report.
        store.insert(QStringLiteral("Accounts"), {{"NAME", QStringLiteral("Empty")}, {"ETOS", 0}});
        // The template's tax ID has the prefix "EL" and the first receipt's has not. Both must
        // lead to one merchant, which is pinned because a template stands behind it.
        store.insert(QStringLiteral("protipa"), {{"EPONIMIA", QStringLiteral("Shell")},
                                                 {"AFM", QStringLiteral("EL 094014201")},
                                                 {"POSO", 40.0},
                                                 {"VATPERCENT", 24},
                                                 {"KATIGORIA", fuel}});
        // The name has stray white space to be trimmed, and the amount is the double
        // 0.30000000000000004, which must not be shortened to 0.3 on the way.
        store.insert(QStringLiteral("Apodikseis"), {{"EPONIMIA", QStringLiteral(" Shell\n")},
                                                    {"AFM", QStringLiteral("094014201")},
                                                    {"ARITHMOS", QStringLiteral("A-1")},
                                                    {"HMNIAPARAST", day2024(10)},
                                                    {"HMINIAKATAX", day2024(11)},
                                                    {"POSO", 0.1 + 0.2},
                                                    {"VATPERCENT", 24},
                                                    {"IMAGENAME", QStringLiteral("one.jpg")},
                                                    {"ACCOUNT", home},
                                                    {"KATIGORIA", fuel}});
        // The amount is text with three decimals, the date lies one hour after the store's zero
        // and so counts as no date, the number is blank, and the picture's file does not exist.
        store.insert(QStringLiteral("Apodikseis"), {{"EPONIMIA", QStringLiteral("Kiosk")},
                                                    {"HMNIAPARAST", 3600.0},
                                                    {"POSO", QStringLiteral("12.345")},
                                                    {"ARITHMOS", QStringLiteral("  ")},
                                                    {"IMAGENAME", QStringLiteral("missing.png")},
                                                    {"ACCOUNT", home},
                                                    {"KATIGORIA", food}});
        // Without an ACCOUNT this receipt is unassigned. Its picture name holds a path step and
        // must be reported as missing.
        store.insert(QStringLiteral("Apodikseis"), {{"EPONIMIA", QStringLiteral("Kiosk")},
                                                    {"HMNIAPARAST", day2024(40)},
                                                    {"POSO", 1234567.89},
                                                    {"IMAGENAME", QStringLiteral("../escape.png")}});
        // Account 99 does not exist, so this receipt is unassigned too. It also has no amount, and
        // its name differs from "Kiosk" only in case and a trailing space.
        store.insert(QStringLiteral("Apodikseis"), {{"EPONIMIA", QStringLiteral("kiosk ")}, {"ACCOUNT", 99}});
        // A PNG although its name ends in .jpg.
        store.addImage(QStringLiteral("one.jpg"), testsupport::pngBytes(Qt::red, QSize(30, 20)));
        // No receipt names this picture, so it is reported as an orphan; .DS_Store is equally
        // unnamed but must stay out of that list.
        store.addImage(QStringLiteral("orphan.png"), testsupport::pngBytes(Qt::blue));
        store.addImage(QStringLiteral(".DS_Store"), QByteArray("x"));
        QFile outside(work_.filePath(QStringLiteral("escape.png")));
        ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
        outside.write(testsupport::pngBytes(Qt::green));
    }

    QTemporaryDir work_;
    // Keeps the context of the last all() alive while a test looks at the objects. As a member of
    // the derived class it is destroyed before the inherited container_.
    std::unique_ptr<ModelContext> context_;
};

// A fixture of its own, so that only the test below is repeated per version; the plain
// LegacyImportTest cases run once.
class LegacyVersionImportTest : public LegacyImportTest, public ::testing::WithParamInterface<int> {};

// One sample library is written in each of the four versions. Counts and totals must agree for all
// of them, while attributes that came with a later version are expected only from that version on.
// The second half imports the same library again.
TEST_P(LegacyVersionImportTest, EveryVersionArrivesWholeAndASecondRunAddsNothing)
{
    const int version = GetParam();
    makeSampleLibrary(version);

    QList<LegacyImporter::Progress> progress;
    const ImportReport report = runOK(importer(), &progress);
    EXPECT_EQ(report.modelVersion, version);
    EXPECT_TRUE(report.allBooksMatch());
    EXPECT_EQ(report.receiptsImported, 4);
    EXPECT_EQ(report.unassignedReceipts, 2);
    // Home, Empty and one more book that takes the two unassigned receipts: the one without an
    // account and the one pointing to account 99.
    EXPECT_EQ(report.booksCreated, 3);
    EXPECT_EQ(report.categoriesCreated, 2);
    EXPECT_EQ(report.attachmentsImported, 1);
    EXPECT_EQ(report.missingAttachments,
              (QStringList{QStringLiteral("missing.png"), QStringLiteral("../escape.png")}));
    EXPECT_EQ(report.orphanImages, QStringList{QStringLiteral("orphan.png")});
    EXPECT_EQ(report.receiptsWithoutAmount, 1);
    // 0.30000000000000004 and 12.345 have more than two decimals; 1234567.89 does not, and the
    // receipt without an amount is counted on its own.
    EXPECT_EQ(report.amountsWithMoreThanTwoDecimals, 2);
    EXPECT_EQ(report.unusualDefaultDates, 1);
    EXPECT_EQ(report.legacyReceiptCount(), 4);
    // 0.30000000000000004 + 12.345 + 1234567.89. A sum in doubles could not hold this many digits,
    // so the result shows that decimals are added throughout.
    EXPECT_EQ(report.legacyGrandTotal(), dec("1234580.53500000000000004"));
    ASSERT_EQ(report.books.size(), 3);
    EXPECT_EQ(report.books[0].name, QStringLiteral("Home"));
    EXPECT_EQ(report.books[0].importedCount, 2);
    EXPECT_EQ(report.books[0].sourceTotal, dec("12.64500000000000004"));
    EXPECT_EQ(report.books[1].name, QStringLiteral("Empty"));
    EXPECT_EQ(report.books[1].legacyCount, 0);
    EXPECT_EQ(report.books[2].bucket, QStringLiteral("quillbin2:unassigned"));
    EXPECT_EQ(report.books[2].importedCount, 2);
    ASSERT_FALSE(progress.isEmpty());
    // Copying comes first and verifying last; callers that show progress can rely on both ends.
    EXPECT_EQ(progress.front(), (LegacyImporter::Progress{LegacyImporter::Phase::copying, 0, 1}));
    EXPECT_EQ(progress.back(), (LegacyImporter::Progress{LegacyImporter::Phase::verifying, 0, 1}));
    EXPECT_TRUE(progress.contains(LegacyImporter::Progress{LegacyImporter::Phase::receipts, 4, 4}));

    // Field by field, for the version's attributes.
    auto shell = receiptWith(QStringLiteral("/Apodikseis/p1"));
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->total(), dec("0.30000000000000004"));
    EXPECT_EQ(shell->merchantName(), QStringLiteral("Shell"));
    EXPECT_EQ(shell->documentNumber(), QStringLiteral("A-1"));
    EXPECT_EQ(shell->purchaseDate(), foundation::Date(day2024(10)));
    // Version 1 has no filing date, so the creation date falls back to the purchase date, day 10
    // instead of day 11.
    EXPECT_EQ(shell->createdAt(), foundation::Date(version >= 2 ? day2024(11) : day2024(10)));
    EXPECT_EQ(shell->taxRate(), version >= 3 ? std::optional(dec("24")) : std::nullopt);
    // Both tax IDs pass the Greek check digit: a Greek library.
    EXPECT_EQ(shell->currencyCode(), QStringLiteral("EUR"));
    ASSERT_TRUE(shell->book());
    EXPECT_EQ(shell->book()->name(), QStringLiteral("Home"));
    EXPECT_EQ(shell->category()->name(), QStringLiteral("Fuel"));
    EXPECT_EQ(shell->category()->symbolName(), QStringLiteral("fuelpump"));
    ASSERT_TRUE(shell->merchant());
    EXPECT_EQ(shell->merchant()->name(), QStringLiteral("Shell"));
    EXPECT_TRUE(shell->merchant()->isPinned());
    ASSERT_EQ(shell->attachments().size(), 1);
    const auto attachment = shell->attachments().front();
    // The type follows the bytes, PNG, while the name given by the user stays one.jpg.
    EXPECT_EQ(attachment->contentType(), QStringLiteral("public.png"));
    EXPECT_EQ(attachment->originalFilename(), QStringLiteral("one.jpg"));
    EXPECT_TRUE(attachment->thumbnail().has_value());
    // The picture must arrive byte for byte. The receipt's content hash is that of its attachment,
    // which in turn is the lower-case hex SHA-256 of the stored bytes.
    EXPECT_EQ(attachment->blob()->data(), testsupport::pngBytes(Qt::red, QSize(30, 20)));
    EXPECT_EQ(shell->contentHash(), attachment->sha256());
    EXPECT_EQ(attachment->sha256(),
              QString::fromLatin1(
                  QCryptographicHash::hash(attachment->blob()->data().value(), QCryptographicHash::Sha256)
                      .toHex()));

    auto kiosk = receiptWith(QStringLiteral("/Apodikseis/p2"));
    ASSERT_TRUE(kiosk);
    EXPECT_EQ(kiosk->total(), dec("12.345"));
    // The stored 3600 seconds lie too near to zero to be a real purchase, and the blank number
    // becomes none instead of an empty text.
    EXPECT_EQ(kiosk->purchaseDate(), std::nullopt);
    EXPECT_EQ(kiosk->documentNumber(), std::nullopt);
    EXPECT_TRUE(kiosk->attachments().isEmpty());

    // Owner names start with version 2, tax ID checking with version 3, and the default category
    // with version 4. Before that the book must hold the neutral value, not a guess.
    for (const auto& book : all<core::Book>()) {
        if (book->name() == QLatin1String("Home")) {
            EXPECT_EQ(book->year(), 2024);
            EXPECT_EQ(book->targetAmount(), dec("1500"));
            EXPECT_EQ(book->ownerName(), version >= 2 ? std::optional(QStringLiteral("Anna")) : std::nullopt);
            EXPECT_EQ(book->validatesTaxID(), version >= 3);
            EXPECT_EQ(book->defaultCategory() != nullptr, version >= 4);
        }
        if (book->name() == QLatin1String("Empty")) {
            EXPECT_EQ(book->year(), std::nullopt);
        }
    }
    EXPECT_EQ(report.autofillMode, version >= 4 ? std::optional<qint64>(2) : std::nullopt);

    {
        // A separate context shows that the record was saved and not just held in memory. Its JSON
        // has to read back equal to the report handed to the caller, including the time of
        // finishing.
        ModelContext context(*container_);
        auto state = core::MigrationState::fetchOldest(context);
        ASSERT_TRUE(state.ok() && *state);
        EXPECT_EQ((*state)->legacyImportedAt(), report.finishedAt);
        EXPECT_EQ((*state)->legacyModelVersion(), version);
        ASSERT_TRUE((*state)->reportData());
        EXPECT_EQ(ImportReport::fromJson(*(*state)->reportData()), report);
    }

    // Again, as a merge: nothing new, every receipt already there.
    const ImportReport again = runOK(importer(LegacyImporter::Mode::merge));
    // The second run must recognise its own earlier work: four receipts are found again, both
    // categories are matched, and the book for unassigned receipts is reused instead of made a
    // second time.
    EXPECT_EQ(again.receiptsImported, 0);
    EXPECT_EQ(again.receiptsAlreadyPresent, 4);
    EXPECT_EQ(again.booksCreated, 0);
    EXPECT_EQ(again.categoriesCreated, 0);
    EXPECT_EQ(again.categoriesMerged, 2);
    EXPECT_EQ(again.merchantsCreated, 0);
    EXPECT_EQ(again.attachmentsImported, 0);
    EXPECT_TRUE(again.allBooksMatch());
    EXPECT_EQ(all<core::Receipt>().size(), 4);
    EXPECT_EQ(all<core::Book>().size(), 3);
    EXPECT_EQ(all<core::ReceiptAttachment>().size(), 1);
    // The working copy has been removed after both runs.
    EXPECT_TRUE(QDir(work_.filePath(QStringLiteral("Work"))).isEmpty());
}

// Names the instances v1 to v4, so a failure shows the model version instead of an index.
INSTANTIATE_TEST_SUITE_P(ModelVersions, LegacyVersionImportTest, ::testing::Values(1, 2, 3, 4),
                         [](const auto& info) { return "v" + std::to_string(info.param); });

// Walks one folder through a series of states, each built over the one before, so the order of the
// blocks matters. Errors from run() carry the import error inside them, while snapshot() and
// detect() return it directly.
TEST_F(LegacyImportTest, VersionDetectionAndTheSixErrors)
{
    using Kind = LegacyImportError::Kind;
    // No store: libraryNotFound, even with a log beside it, and no snapshot folder.
    QDir().mkpath(sourceFolder());
    QFile wal(sourceFolder() + QStringLiteral("/QuillbinData-wal"));
    ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
    wal.write("log");
    wal.close();
    const QString snapshotFolder = work_.filePath(QStringLiteral("Snap"));
    auto missing = LegacySource{sourceFolder()}.snapshot(snapshotFolder);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, Kind::libraryNotFound);
    // The check for a store comes before any folder is made, so a failed attempt leaves nothing
    // behind.
    EXPECT_FALSE(QDir(snapshotFolder).exists());

    // Not SQLite.
    QFile store(sourceFolder() + QStringLiteral("/QuillbinData"));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.write(QByteArray(2048, 'z'));
    store.close();
    auto notStore = importer().run(*container_, {});
    ASSERT_FALSE(notStore.ok());
    EXPECT_EQ(notStore.error().importError->kind, Kind::notAQuillbinLibrary);

    // SQLite, but no Core Data bookkeeping.
    QFile::remove(store.fileName());
    testsupport::sqliteShell(store.fileName(), QStringLiteral("CREATE TABLE ZAPODIKSEIS (Z_PK INTEGER);"));
    EXPECT_EQ(LegacyModel::detect(store.fileName()).error().kind, Kind::notAQuillbinLibrary);

    // Each version is told apart by the columns the versions read; a column
    // that none reads is no matter, one that only a later version reads
    // fits no version.
    for (int version = 1; version <= 4; ++version) {
        {
            // The block ends the fixture's life before detect opens the same file.
            LegacyStoreFixture fixture(sourceFolder(), version);
        }
        auto detected = LegacyModel::detect(store.fileName());
        ASSERT_TRUE(detected.ok()) << version;
        EXPECT_EQ(static_cast<int>(*detected), version);
    }
    {
        LegacyStoreFixture fixture(sourceFolder(), 2);
        fixture.exec("ALTER TABLE ZAPODIKSEIS ADD COLUMN ZEXTRA VARCHAR");
    }
    EXPECT_EQ(LegacyModel::detect(store.fileName()).value(), LegacyModelVersion::v2);
    {
        LegacyStoreFixture fixture(sourceFolder(), 2);
        // ZVATPERCENT on receipts is first read by version 3, but the rest of the store is version
        // 2. Taking either would lose or invent data, so the version is unknown.
        fixture.exec("ALTER TABLE ZAPODIKSEIS ADD COLUMN ZVATPERCENT DECIMAL");
    }
    EXPECT_EQ(LegacyModel::detect(store.fileName()).error().kind, Kind::unknownModelVersion);
    {
        LegacyStoreFixture fixture(sourceFolder(), 4);
        // The store lacks a column of version 4 but still has ZAUTOCOMPLETE, which version 3 does
        // not read. It must not be taken for the older version.
        fixture.exec("ALTER TABLE ZACCOUNTS DROP COLUMN ZDEFAULTKATIGORIA");
    }
    EXPECT_EQ(LegacyModel::detect(store.fileName()).error().kind, Kind::unknownModelVersion);
    // Raw numbers outside 1 to 4 give no version, so a stored number can be checked before it is
    // used.
    EXPECT_EQ(LegacyModel::fromRaw(0), std::nullopt);
    EXPECT_EQ(LegacyModel::fromRaw(5), std::nullopt);
    EXPECT_EQ(LegacyModel::fromRaw(1), LegacyModelVersion::v1);
    EXPECT_EQ(LegacyModel::modelName(LegacyModelVersion::v3), QStringLiteral("ReceiptsList_DataModel 3"));

    // A log that held data while the copy shows nothing.
    {
        LegacyStoreFixture fixture(sourceFolder(), 4);
    }
    // Three bytes are no valid write-ahead log, so SQLite takes no rows from it and the copy looks
    // empty. A log with content beside an empty copy may mean lost receipts, so the import stops.
    ASSERT_TRUE(wal.open(QIODevice::WriteOnly | QIODevice::Truncate));
    wal.write("log");
    wal.close();
    auto walRule = importer().run(*container_, {});
    ASSERT_FALSE(walRule.ok());
    EXPECT_EQ(walRule.error().importError->kind, Kind::writeAheadLogNotApplied);
    // Nothing reached the library.
    EXPECT_TRUE(all<core::Book>().isEmpty());
    EXPECT_TRUE(all<core::MigrationState>().isEmpty());
    // An empty log never fires the rule.
    ASSERT_TRUE(wal.open(QIODevice::WriteOnly | QIODevice::Truncate));
    wal.close();
    // The same empty store now imports without error: only a log with bytes in it makes emptiness
    // suspicious.
    EXPECT_TRUE(importer().run(*container_, {}).ok());

    // A log that is a link is not followed.
    QFile::remove(wal.fileName());
    // The target does not exist, so a plain existence test would report no log at all. The link
    // must be noticed as such, and the error's detail names the file concerned.
    ASSERT_TRUE(QFile::link(work_.filePath(QStringLiteral("escape")), wal.fileName()));
    auto linked = LegacySource{sourceFolder()}.snapshot(snapshotFolder);
    ASSERT_FALSE(linked.ok());
    EXPECT_EQ(linked.error().kind, Kind::sidecarCopyMismatch);
    EXPECT_EQ(linked.error().detail, QStringLiteral("QuillbinData-wal"));
}

// A store as Core Data writes it for the predecessor's last model: the four
// entities with every attribute and to-one relationship the reader takes,
// named as the predecessor named them, beside what the real models carry
// too and no reader takes (the picture kept through its value transformer,
// an attribute of a later release).
constexpr char kRealShapedStore[] = R"sql(
CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);
CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB);
CREATE TABLE Z_MODELCACHE (Z_CONTENT BLOB);
CREATE TABLE ZACCOUNTS (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZETOS INTEGER,
  ZELEGXOSAFM INTEGER, ZAUTOCOMPLETE INTEGER, ZDEFAULTKATIGORIA INTEGER, ZSTOXOS FLOAT, ZNAME VARCHAR,
  ZONOMA VARCHAR, ZEPONIMO VARCHAR, ZSXOLIO VARCHAR, ZLOGO BLOB);
CREATE TABLE ZKATIGORIA (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZNAME VARCHAR,
  ZCOLOR BLOB);
CREATE TABLE ZPROTIPA (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZKATIGORIA INTEGER,
  ZPOSO DECIMAL, ZVATPERCENT DECIMAL, ZEPONIMIA VARCHAR, ZAFM VARCHAR, ZPERIGRAFI VARCHAR);
CREATE TABLE ZAPODIKSEIS (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZACCOUNT INTEGER,
  ZKATIGORIA INTEGER, ZHMNIAPARAST TIMESTAMP, ZHMINIAKATAX TIMESTAMP, ZPOSO DECIMAL, ZVATPERCENT DECIMAL,
  ZEPONIMIA VARCHAR, ZAFM VARCHAR, ZARITHMOS VARCHAR, ZPERIGRAFI VARCHAR, ZIMAGENAME VARCHAR, ZIMAGE BLOB);
CREATE INDEX ZAPODIKSEIS_ZACCOUNT_INDEX ON ZAPODIKSEIS (ZACCOUNT);
INSERT INTO Z_PRIMARYKEY VALUES (1, 'Accounts', 0, 1), (2, 'Apodikseis', 0, 1), (3, 'katigoria', 0, 1),
  (4, 'protipa', 0, 1);
INSERT INTO Z_METADATA VALUES (1, '7D5A2C1E-0B44-4C7A-9E2D-4F1B3A6C8D90', x'62706c697374');
INSERT INTO ZKATIGORIA VALUES (1, 3, 1, 'Fuel', x'00ff00');
INSERT INTO ZACCOUNTS VALUES (1, 1, 1, 2023, 1, 2, 1, 900.5, 'Car', 'Eleni', 'Pappa', 'Notes', x'89504e47');
INSERT INTO ZPROTIPA VALUES (1, 4, 1, 1, 50, 24, 'Shell', 'EL 094014201', 'Full tank');
INSERT INTO ZAPODIKSEIS VALUES (1, 2, 1, 1, 1, 694224000, 694310400, 61.2, 24, 'Shell', '094014201', 'B-7',
  'Tank', 'pump.jpg', x'ffd8ffe0');
)sql";

// Unlike the fixture's stores this one has Core Data's extra tables and columns such as ZLOGO,
// ZCOLOR and ZIMAGE. They must neither hinder detection nor change what is read.
TEST_F(LegacyImportTest, AStoreWithColumnsNoVersionReadsIsRead)
{
    QDir().mkpath(sourceFolder());
    testsupport::sqliteShell(sourceFolder() + QStringLiteral("/QuillbinData"),
                             QString::fromUtf8(kRealShapedStore));
    auto detected = LegacyModel::detect(sourceFolder() + QStringLiteral("/QuillbinData"));
    ASSERT_TRUE(detected.ok()) << detected.error().description().toStdString();
    EXPECT_EQ(*detected, LegacyModelVersion::v4);

    const ImportReport report = runOK(importer());
    EXPECT_EQ(report.modelVersion, 4);
    EXPECT_EQ(report.receiptsImported, 1);
    EXPECT_TRUE(report.allBooksMatch());
    // The receipt names a picture but no images folder was made; the receipt still arrives and
    // only the picture is listed as missing.
    EXPECT_EQ(report.missingAttachments, QStringList{QStringLiteral("pump.jpg")});
    auto receipt = receiptWith(QStringLiteral("/Apodikseis/p1"));
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->total(), dec("61.2"));
    EXPECT_EQ(receipt->merchantName(), QStringLiteral("Shell"));
    EXPECT_EQ(receipt->documentNumber(), QStringLiteral("B-7"));
    EXPECT_EQ(receipt->notes(), QStringLiteral("Tank"));
    EXPECT_EQ(receipt->taxRate(), dec("24"));
    EXPECT_EQ(receipt->purchaseDate(), foundation::Date(694224000));
    EXPECT_EQ(receipt->createdAt(), foundation::Date(694310400));
    ASSERT_TRUE(receipt->book());
    EXPECT_EQ(receipt->book()->name(), QStringLiteral("Car"));
    // The owner's name is put together from ZONOMA and ZEPONIMO with one space between them.
    EXPECT_EQ(receipt->book()->ownerName(), QStringLiteral("Eleni Pappa"));
    ASSERT_TRUE(receipt->book()->defaultCategory());
    EXPECT_EQ(receipt->book()->defaultCategory()->name(), QStringLiteral("Fuel"));
    EXPECT_EQ(receipt->category()->name(), QStringLiteral("Fuel"));
    EXPECT_EQ(report.templatesConverted, 1);
    EXPECT_EQ(report.autofillMode, 2);

    // The earliest version's store with the same picture column.
    QFile::remove(sourceFolder() + QStringLiteral("/QuillbinData"));
    {
        LegacyStoreFixture fixture(sourceFolder(), 1);
        // No version reads ZIMAGE, so the column has no weight and the store still counts as
        // version 1.
        fixture.exec("ALTER TABLE ZAPODIKSEIS ADD COLUMN ZIMAGE BLOB");
    }
    EXPECT_EQ(LegacyModel::detect(sourceFolder() + QStringLiteral("/QuillbinData")).value(),
              LegacyModelVersion::v1);
}

// A snapshot may find files of an earlier attempt in its folder, and a summary must leave none
// there.
TEST_F(LegacyImportTest, SnapshotReplacesAnEarlierCopyAndSummaryCleansUp)
{
    {
        LegacyStoreFixture store(sourceFolder(), 3);
        store.insert(QStringLiteral("Accounts"), {{"NAME", QStringLiteral("A")}});
        store.insert(QStringLiteral("Apodikseis"), {{"IMAGENAME", QStringLiteral("")}});
        store.insert(QStringLiteral("Apodikseis"), {{"IMAGENAME", QStringLiteral(" ")}});
    }
    const QString folder = work_.filePath(QStringLiteral("Snap"));
    QDir().mkpath(folder);
    // Five bytes wait under the very name the copy will take. The size check below fails if they
    // are kept instead of replaced.
    QFile stale(folder + QStringLiteral("/QuillbinData"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    auto snapshot = LegacySource{sourceFolder()}.snapshot(folder);
    ASSERT_TRUE(snapshot.ok());
    EXPECT_EQ(snapshot->sourceWALBytes, 0);
    EXPECT_EQ(QFileInfo(snapshot->storePath).size(),
              QFileInfo(sourceFolder() + QStringLiteral("/QuillbinData")).size());

    const QString scratch = work_.filePath(QStringLiteral("Scratch"));
    auto summary = LegacySource{sourceFolder()}.summary(scratch);
    ASSERT_TRUE(summary.ok());
    // Version 3, one book and two receipts; the last number shows that just one of the two picture
    // names is counted.
    EXPECT_EQ(*summary, (LegacySummary{3, 1, 2, 1}));
    EXPECT_TRUE(QDir(scratch).isEmpty());
    // The scratch folder has to be empty after a failure as well as after a success.
    EXPECT_FALSE(LegacySource{work_.filePath(QStringLiteral("none"))}.summary(scratch).ok());
    EXPECT_TRUE(QDir(scratch).isEmpty());
}

// A copy that the disk refuses midway (here: files may not grow past 8 KiB,
// as a full disk refuses them) fails with the system's words, not as a
// missing library.
TEST_F(LegacyImportTest, ACopyThatFailsPassesTheSystemsWordsOn)
{
    makeSampleLibrary(4);
    // The store has to be larger than the limit set below, or the copy would succeed and the test
    // would prove nothing.
    ASSERT_GT(QFileInfo(sourceFolder() + QStringLiteral("/QuillbinData")).size(), 8192);
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with EFBIG, the error under test.
    const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Just the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // back afterwards without special rights.
    small.rlim_cur = 8192;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Both results are gathered under the limit and examined after it is lifted. An ASSERT in
    // between would leave the function early, and later tests would run with the small limit and
    // the ignored signal.
    auto snapshot = LegacySource{sourceFolder()}.snapshot(work_.filePath(QStringLiteral("Snap")));
    auto run = importer().run(*container_, {});
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, ignored);

    ASSERT_FALSE(snapshot.ok());
    // The kind, the file's name and the system's own text arrive separately, so the user can be
    // told that the disk refused the copy.
    EXPECT_EQ(snapshot.error().kind, LegacyImportError::Kind::fileSystem);
    EXPECT_EQ(snapshot.error().detail, QStringLiteral("QuillbinData"));
    EXPECT_EQ(snapshot.error().reason, qt_error_string(EFBIG));
    ASSERT_FALSE(run.ok());
    ASSERT_TRUE(run.error().importError);
    EXPECT_EQ(run.error().importError->kind, LegacyImportError::Kind::fileSystem);
    EXPECT_TRUE(all<core::Receipt>().isEmpty());
    EXPECT_TRUE(QDir(work_.filePath(QStringLiteral("Work"))).isEmpty()) << "the failed copy is removed";
}

TEST_F(LegacyImportTest, PrimaryKeysSortNumerically)
{
    // Keys compare as numbers: as plain text "p10" would come before "p9", and receipts would be
    // taken in the wrong order.
    EXPECT_LT(legacyPrimaryKey(u"x-coredata://S/Apodikseis/p2"),
              legacyPrimaryKey(u"x-coredata://S/Apodikseis/p9"));
    EXPECT_LT(legacyPrimaryKey(u"x-coredata://S/Apodikseis/p9"),
              legacyPrimaryKey(u"x-coredata://S/Apodikseis/p10"));
    // An ID without a plain number at its end gets the largest key, so it sorts behind the real
    // ones instead of failing.
    EXPECT_EQ(legacyPrimaryKey(u"x-coredata://S/Apodikseis/p"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(legacyPrimaryKey(u"p1x"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(legacyPrimaryKey(u""), std::numeric_limits<qint64>::max());
}

TEST_F(LegacyImportTest, BatchesOfAHundredWithProgress)
{
    {
        LegacyStoreFixture store(sourceFolder(), 1);
        // One transaction around the inserts spares a commit to disk for each of the 250 rows.
        store.exec("BEGIN");
        for (int i = 0; i < 250; ++i)
            store.insert(QStringLiteral("Apodikseis"), {{"POSO", i + 0.25}});
        store.exec("COMMIT");
    }
    QList<LegacyImporter::Progress> progress;
    const ImportReport report = runOK(importer(), &progress);
    QList<LegacyImporter::Progress> receipts;
    for (const auto& p : progress) {
        if (p.phase == LegacyImporter::Phase::receipts)
            receipts.append(p);
    }
    using P = LegacyImporter::Progress;
    // Progress is told once per batch, with the running count: two full hundreds and then the
    // remaining fifty.
    EXPECT_EQ(receipts, (QList<P>{{LegacyImporter::Phase::receipts, 100, 250},
                                  {LegacyImporter::Phase::receipts, 200, 250},
                                  {LegacyImporter::Phase::receipts, 250, 250}}));
    EXPECT_TRUE(report.allBooksMatch());
    // No row names an account, so the whole library falls into the one book for unassigned
    // receipts.
    ASSERT_EQ(report.books.size(), 1);
    // The numbers 0 to 249 add up to 31125, and 250 times 0.25 adds 62.5.
    EXPECT_EQ(report.books[0].sourceTotal, dec("31187.5"));
}

TEST_F(LegacyImportTest, ABatchClosesOnceItsPicturesReachTheByteLimit)
{
    {
        LegacyStoreFixture store(sourceFolder(), 1);
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("p%1.bin").arg(i);
            store.insert(QStringLiteral("Apodikseis"), {{"POSO", 1}, {"IMAGENAME", name}});
            store.addImage(name, QByteArray(100, char('a' + i)));
        }
    }
    LegacyImporter limited = importer();
    // The first picture brings the batch to 100 bytes, below the limit; the second makes it 200,
    // and the batch closes after two receipts. The third is left for a last batch, hence 2 and
    // then 3. A batch may thus go beyond the limit by part of a picture.
    limited.batchBytes = 150;
    QList<LegacyImporter::Progress> progress;
    const ImportReport report = runOK(limited, &progress);
    QList<qint64> done;
    for (const auto& p : progress) {
        if (p.phase == LegacyImporter::Phase::receipts)
            done.append(p.completed);
    }
    EXPECT_EQ(done, (QList<qint64>{2, 3}));
    // Bytes of no known kind are attached as they are.
    EXPECT_EQ(report.attachmentsImported, 3);
    for (const auto& attachment : all<core::ReceiptAttachment>())
        EXPECT_EQ(attachment->contentType(), QStringLiteral("public.data"));
}

TEST_F(LegacyImportTest, PicturesAreReadAsFarAheadAsTheImporterAllows)
{
    // Sixty receipts with pictures; the first picture's reading waits until
    // forty others were read, as the importer reads forty ahead while a
    // receipt waits for its picture (a batch being saved, say).
    {
        LegacyStoreFixture store(sourceFolder(), 1);
        store.exec("BEGIN");
        for (int i = 0; i < 60; ++i) {
            const QString name = QStringLiteral("p%1.bin").arg(i);
            store.insert(QStringLiteral("Apodikseis"), {{"POSO", 1}, {"IMAGENAME", name}});
            // The content is the receipt's number, so the callback below can tell the first
            // picture by its bytes "0"; it is given no name.
            store.addImage(name, QByteArray::number(i));
        }
        store.exec("COMMIT");
    }
    LegacyImporter ahead = importer();
    // Of the two readers one is held up by the first picture, so the other has to read the forty
    // pictures alone.
    ahead.picturesReadAtOnce = 2;
    ahead.picturesReadAhead = 40;
    // The callback runs on the reading threads, two of which may be in it at once; the mutex
    // guards both the counter and the flag.
    std::mutex mutex;
    std::condition_variable changed;
    int othersRead = 0;
    bool waitedLongEnough = false;
    ahead.describePicture = [&](const QByteArray& bytes) {
        std::unique_lock lock(mutex);
        if (bytes == "0") {
            // wait_for gives up the lock while it waits, so the other reader can enter and count.
            // The thirty seconds turn an importer that reads too little ahead into a failed check
            // instead of a test that hangs.
            waitedLongEnough =
                changed.wait_for(lock, std::chrono::seconds(30), [&] { return othersRead >= 40; });
        } else {
            ++othersRead;
            changed.notify_all();
        }
        // Fixed facts keep picture decoding out of this test, whose subject is the order of
        // reading.
        return LegacyImporter::PictureFacts{QStringLiteral("public.data"), 1, std::nullopt, std::nullopt};
    };
    const ImportReport report = runOK(ahead);
    EXPECT_TRUE(waitedLongEnough) << othersRead << " pictures were read while the first waited";
    EXPECT_EQ(report.attachmentsImported, 60);
}

TEST_F(LegacyImportTest, DamagedPicturesAreAttachedLinkedAndSpecialOnesReported)
{
    {
        LegacyStoreFixture store(sourceFolder(), 2);
        // One receipt per case: a damaged picture, a link, a named pipe, a folder and the parent
        // folder's name. All five receipts must arrive, whatever becomes of their pictures.
        for (const char* name : {"broken.png", "link.png", "fifo.png", "folder", ".."})
            store.insert(QStringLiteral("Apodikseis"),
                         {{"POSO", 1}, {"IMAGENAME", QString::fromLatin1(name)}});
        QByteArray png = testsupport::pngBytes(Qt::red, QSize(40, 40));
        // Forty bytes hold the PNG signature and the header chunk but no complete picture, so the
        // type is recognised while no thumbnail can be made. addImage also provides the images
        // folder that the lines below rely on.
        store.addImage(QStringLiteral("broken.png"), png.left(40));
    }
    const QString images = sourceFolder() + QStringLiteral("/images/");
    QFile target(work_.filePath(QStringLiteral("secret.png")));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(testsupport::pngBytes(Qt::green));
    target.close();
    // The link leads to a perfectly readable picture outside the library, so it is refused for
    // being a link and not because reading failed.
    ASSERT_TRUE(QFile::link(target.fileName(), images + QStringLiteral("link.png")));
    // Opening a pipe for reading normally waits until someone writes to it. The importer has to
    // find out that this is no regular file without waiting, or the import would never end.
    ASSERT_EQ(::mkfifo(QFile::encodeName(images + QStringLiteral("fifo.png")).constData(), 0600), 0);
    QDir().mkpath(images + QStringLiteral("folder"));

    const ImportReport report = runOK(importer());
    EXPECT_EQ(report.receiptsImported, 5);
    // A picture cut short can be read: it is attached, without a thumbnail.
    EXPECT_EQ(report.attachmentsImported, 1);
    // Missing pictures are listed in the order of their receipts, not sorted by name.
    EXPECT_EQ(report.missingAttachments, (QStringList{QStringLiteral("link.png"), QStringLiteral("fifo.png"),
                                                      QStringLiteral("folder"), QStringLiteral("..")}));
    const auto attachments = all<core::ReceiptAttachment>();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments.front()->originalFilename(), QStringLiteral("broken.png"));
    EXPECT_EQ(attachments.front()->contentType(), QStringLiteral("public.png"));
    EXPECT_EQ(attachments.front()->thumbnail(), std::nullopt);
    EXPECT_EQ(attachments.front()->blob()->data(), testsupport::pngBytes(Qt::red, QSize(40, 40)).left(40));
    EXPECT_TRUE(report.allBooksMatch());
}

// Merges into a library that already holds a category and two books, to show what is matched, what
// is renamed and what is made new.
TEST_F(LegacyImportTest, OrganisingMatchesWhatTheLibraryHas)
{
    {
        ModelContext context(*container_);
        context.insert(core::ReceiptCategory::make(QStringLiteral("Fuel"), QStringLiteral("car"),
                                                   QStringLiteral("#000000")));
        auto earlier = core::Book::make(QStringLiteral("2024"), std::nullopt);
        // This book came from another store, so the incoming "2024" books are different ones
        // despite the name. "Mine" has no legacy ID.
        earlier->setLegacyID(QStringLiteral("x-coredata://OTHER/Accounts/p1"));
        context.insert(earlier);
        context.insert(core::Book::make(QStringLiteral("Mine"), std::nullopt));
        ASSERT_TRUE(context.save().ok());
    }
    {
        LegacyStoreFixture store(sourceFolder(), 4);
        // Case, outer spaces and accents are ignored: the first three join the existing Fuel,
        // "Café" is created and "Cafe" joins it. The blank name becomes "Category". That makes
        // four merged and two created.
        for (const char* name : {"Fuel", "fuel ", "FÜEL", "Café", "Cafe", " "})
            store.insert(QStringLiteral("katigoria"), {{"NAME", QString::fromUtf8(name)}});
        for (const char* name : {"2024", "2024", "2024", "Mine"})
            store.insert(QStringLiteral("Accounts"), {{"NAME", QString::fromUtf8(name)}});
        // Both spellings occur three times and fold to one merchant, which is shown as "Kiosk" but
        // keyed by the folded "kiosk".
        for (int i = 0; i < 3; ++i) {
            store.insert(QStringLiteral("Apodikseis"),
                         {{"EPONIMIA", QStringLiteral("Kiosk")}, {"ACCOUNT", 1}});
            store.insert(QStringLiteral("Apodikseis"),
                         {{"EPONIMIA", QStringLiteral("kiosk ")}, {"ACCOUNT", 1}});
        }
        // "123" and "EL 123" are the same tax ID, so the two templates make one merchant and the
        // later one's name stands. Its zero amount and zero rate mean that no default was set.
        store.insert(QStringLiteral("protipa"),
                     {{"EPONIMIA", QStringLiteral("First")}, {"AFM", QStringLiteral("123")}});
        store.insert(QStringLiteral("protipa"), {{"EPONIMIA", QStringLiteral("Second")},
                                                 {"AFM", QStringLiteral("EL 123")},
                                                 {"POSO", 0},
                                                 {"VATPERCENT", 0}});
    }
    const ImportReport report = runOK(importer(LegacyImporter::Mode::merge));
    EXPECT_EQ(report.categoriesMerged, 4);
    EXPECT_EQ(report.categoriesCreated, 2);
    // The name 2024 is taken, so the three newcomers are numbered from 2 on, each avoiding the
    // names given before it. "Mine" is not renamed.
    EXPECT_EQ(report.renamedBooks, (QStringList{QStringLiteral("2024 (2)"), QStringLiteral("2024 (3)"),
                                                QStringLiteral("2024 (4)")}));
    EXPECT_EQ(report.templatesConverted, 1);
    // One merchant from the receipts and one from the templates.
    EXPECT_EQ(report.merchantsCreated, 2);
    EXPECT_EQ(report.region, core::RegionProfile::unitedStates);
    QStringList categoryNames;
    for (const auto& category : all<core::ReceiptCategory>())
        categoryNames.append(category->name());
    categoryNames.sort();
    EXPECT_EQ(categoryNames,
              (QStringList{QStringLiteral("Café"), QStringLiteral("Category"), QStringLiteral("Fuel")}));
    for (const auto& merchant : all<core::Merchant>()) {
        if (merchant->isPinned()) {
            EXPECT_EQ(merchant->name(), QStringLiteral("Second"));
            EXPECT_EQ(merchant->defaultAmount(), std::nullopt);
            EXPECT_EQ(merchant->defaultTaxRate(), std::nullopt);
        } else {
            EXPECT_EQ(merchant->name(), QStringLiteral("Kiosk"));
            // Without a tax ID the merchant's key is built from its folded name, so another import
            // can find it again.
            EXPECT_EQ(merchant->legacyID(), QStringLiteral("quillbin2:merchant:name:kiosk"));
        }
    }
}

TEST_F(LegacyImportTest, RegionAndCurrencyOfAFirstRun)
{
    // 094014201 and 094019245 pass the AFM check digit; 123456789 does not.
    const QStringList greek = {QStringLiteral("094014201"), QStringLiteral("094019245")};
    // Four valid IDs out of five outweigh the American locale; two out of five, in the next case,
    // do not. Repeated IDs count each time: as sets the two lists would be the same.
    EXPECT_EQ(LegacyImporter::chooseRegion(QLocale(QStringLiteral("en_US")),
                                           greek + greek + QStringList{QStringLiteral("123456789")}),
              core::RegionProfile::greece);
    EXPECT_EQ(LegacyImporter::chooseRegion(QLocale(QStringLiteral("en_US")),
                                           greek + QStringList(3, QStringLiteral("123456789"))),
              core::RegionProfile::unitedStates);
    // A single valid ID is not enough to call a library Greek, so the locale decides; France has
    // no profile of its own here and gets the generic one.
    EXPECT_EQ(LegacyImporter::chooseRegion(QLocale(QStringLiteral("fr_FR")), {greek.front()}),
              core::RegionProfile::generic);
    EXPECT_EQ(LegacyImporter::chooseRegion(QLocale(QStringLiteral("el_GR")), {}),
              core::RegionProfile::greece);
    EXPECT_EQ(LegacyImporter::chooseRegion(QLocale(QStringLiteral("es_ES")), {}), core::RegionProfile::spain);

    {
        LegacyStoreFixture store(sourceFolder(), 1);
        // Two receipts, both with valid IDs, are enough in a real run too. The region found this
        // way also sets the currency, against the dollar that en_US suggests.
        for (const QString& taxID : greek)
            store.insert(QStringLiteral("Apodikseis"), {{"AFM", taxID}, {"POSO", 2.5}});
    }
    const ImportReport report = runOK(importer());
    EXPECT_EQ(report.region, core::RegionProfile::greece);
    EXPECT_EQ(report.currencyCode, QStringLiteral("EUR"));
    for (const auto& receipt : all<core::Receipt>())
        EXPECT_EQ(receipt->currencyCode(), QStringLiteral("EUR"));
}

TEST_F(LegacyImportTest, DatesNearTheStoresZeroAreNoDates)
{
    ImportReport report;
    // Exactly zero means that no date was set. It gives no date but is not counted as unusual.
    EXPECT_EQ(LegacyImporter::usableDate(foundation::Date(0), report), std::nullopt);
    EXPECT_EQ(report.unusualDefaultDates, 0);
    // Midnight of the zero day in a local time zone lies some hours to either side of zero. Three
    // hours before and fourteen after are still taken for a default and counted; fifteen hours
    // after is a real date.
    EXPECT_EQ(LegacyImporter::usableDate(foundation::Date(-3 * 3600.0), report), std::nullopt);
    EXPECT_EQ(LegacyImporter::usableDate(foundation::Date(14 * 3600.0), report), std::nullopt);
    EXPECT_EQ(report.unusualDefaultDates, 2);
    EXPECT_EQ(LegacyImporter::usableDate(foundation::Date(15 * 3600.0), report),
              foundation::Date(15 * 3600.0));
    EXPECT_EQ(LegacyImporter::usableDate(std::nullopt, report), std::nullopt);
}

// The raw check adds up the store with its own SQL, apart from the importer, and so gives figures
// to compare the import with. It must sort receipts into books by the same rules.
TEST_F(LegacyImportTest, TheRawCheckCountsRowsOfMissingAccountsAsUnassigned)
{
    {
        LegacyStoreFixture store(sourceFolder(), 1);
        store.insert(QStringLiteral("Accounts"), {{"NAME", QStringLiteral("A")}});
        store.insert(QStringLiteral("Apodikseis"), {{"POSO", 10.5}, {"ACCOUNT", 1}});
        // The same amount once as a real and once as text: both have to be understood for account
        // 1 to reach 21.
        store.insert(QStringLiteral("Apodikseis"), {{"POSO", QStringLiteral("10.50")}, {"ACCOUNT", 1}});
        store.insert(QStringLiteral("Apodikseis"), {{"POSO", QStringLiteral("n/a")}, {"ACCOUNT", 7}});
        store.insert(QStringLiteral("Apodikseis"), {{"ACCOUNT", QVariant()}});
    }
    auto buckets = RawLegacyCheck::buckets(sourceFolder() + QStringLiteral("/QuillbinData"));
    ASSERT_TRUE(buckets.ok());
    EXPECT_EQ(buckets->size(), 2u);
    EXPECT_EQ(buckets->at(1), (RawLegacyCheck::Bucket{2, dec("21")}));
    // Account 7 does not exist and the last row has none, so both are in the bucket without a key.
    // An unreadable or absent amount adds zero, but its receipt is still counted.
    EXPECT_EQ(buckets->at(std::nullopt), (RawLegacyCheck::Bucket{2, dec("0")}));
    EXPECT_EQ(RawLegacyCheck::buckets(work_.filePath(QStringLiteral("none"))).error().detail,
              QStringLiteral("sqlite open"));
}

TEST_F(LegacyImportTest, ReportsReadBackAndRefuseMissingKeys)
{
    ImportReport report;
    report.modelVersion = 3;
    report.mode = LegacyImporter::Mode::merge;
    report.startedAt = foundation::Date(12.5);
    // The three totals are written with one, two and three decimals. They are equal as numbers, so
    // the book counts as matching, and the JSON writes the shortest form, 10.1, as a bare number.
    report.books.append(
        {QStringLiteral("B"), 1, 1, dec("10.10"), dec("10.1"), 1, dec("10.100"), QStringLiteral("k")});
    report.orphanImages = {QStringLiteral("a.png")};
    const QByteArray json = report.toJson();
    EXPECT_TRUE(json.contains("\"legacyTotal\":10.1")) << json.toStdString();
    // A value that is not set is left out of the JSON instead of being written as null, and
    // reading has to accept that.
    EXPECT_FALSE(json.contains("autofillMode"));
    EXPECT_EQ(ImportReport::fromJson(json), report);
    EXPECT_TRUE(report.allBooksMatch());
    QByteArray broken = json;
    // The text stays valid JSON but lacks a required key. Such a report is refused as a whole, not
    // filled with an empty list.
    broken.replace("\"orphanImages\"", "\"other\"");
    EXPECT_EQ(ImportReport::fromJson(broken), std::nullopt);
    QByteArray badMode = json;
    // Mode names are compared exactly, so a capital letter makes the report unreadable.
    badMode.replace("\"merge\"", "\"Merge\"");
    EXPECT_EQ(ImportReport::fromJson(badMode), std::nullopt);
}

TEST(LegacyCategoryStyleTest, NamesFoldToTheirStyles)
{
    using LegacyCategoryStyle::style;
    const LegacyCategoryStyle::Style tray{QStringLiteral("tray"), QStringLiteral("#8E8E93")};
    // Outer spaces and case do not matter, in Latin or in Greek letters; the Greek name is found
    // in capitals without accents.
    EXPECT_EQ(style(QStringLiteral("  GENERAL EXPENSES ")), tray);
    EXPECT_EQ(style(QStringLiteral("ΓΕΝΙΚΑ ΕΞΟΔΑ")), tray);
    EXPECT_EQ(style(QStringLiteral("Medical/Dental")).symbol, QStringLiteral("cross.case"));
    // Spaces inside a name do matter: with blanks around the slash the name is unknown and gets
    // the plain tag.
    EXPECT_EQ(style(QStringLiteral("Medical / Dental")).symbol, QStringLiteral("tag"));
    // This name begins with a Greek capital tau, which looks like a Latin T but is another
    // character. Both spellings must find the car.
    EXPECT_EQ(style(QStringLiteral("\u03A4ransportations")).symbol, QStringLiteral("car"));
    EXPECT_EQ(style(QStringLiteral("Transportations")).symbol, QStringLiteral("car"));
    // A name that is not in the table gets the default, a grey tag, instead of an error.
    EXPECT_EQ(style(QStringLiteral("Food & Drinks")),
              (LegacyCategoryStyle::Style{QStringLiteral("tag"), QStringLiteral("#8E8E93")}));
    // Fixes the size of the table, so an entry added or lost by accident is noticed.
    EXPECT_EQ(LegacyCategoryStyle::styles().size(), 28);
}

} // namespace
} // namespace qb::legacyimport
