/*
 * Proves that a store written under any of the four schema versions opens under the current one
 * with its records intact, running one migration stage per version step. The Migration fixture
 * gives each test a store in a temporary folder: writeStore fills it with untyped records under a
 * chosen schema, then openAndCheck reopens it with the migration plan and reads it through the
 * typed classes. The shell helper queries the file with the sqlite3 program, so layout and
 * recorded version are judged independently of the object store. Stores of a newer or unknown
 * version, and a stage that fails, must give an error instead.
 */
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/ReadingRule.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Model/SchemaVersions.h"

#include "Platform/ObjectStore/DynamicModel.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "StoreAssertions.h"

#include "DecimalText.h"

using namespace qb::core;
using namespace qb::objectstore;
using qb::foundation::Date;
using qb::testsupport::dec;

namespace {

QStringList names(const std::vector<const EntityDescription*>& entities)
{
    QStringList out;
    for (const EntityDescription* entity : entities)
        out << entity->name();
    return out;
}

QStringList fieldNames(const EntityDescription& entity)
{
    QStringList out;
    for (const PropertyDescription& p : entity.properties())
        out << p.name;
    return out;
}

// Runs one statement in the external sqlite3 program. The busy timeout lets it wait up to 30
// seconds for a lock, which matters because openAndCheck queries the file while its own container
// is still open. Only trimmed standard output comes back, so a query without rows gives an empty
// string, and callers use that to test that a table is absent.
QString shell(const QString& store, const QString& sql)
{
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    EXPECT_FALSE(sqlite.isEmpty()) << "the sqlite3 shell is needed (./dev installs it)";
    QProcess process;
    process.start(sqlite, {QStringLiteral("-cmd"), QStringLiteral(".timeout 30000"), store, sql});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

TEST(SchemaVersions, listTheirEntitiesInOrder)
{
    const QStringList v1 = {QStringLiteral("Book"),
                            QStringLiteral("Receipt"),
                            QStringLiteral("ReceiptAttachment"),
                            QStringLiteral("AttachmentBlob"),
                            QStringLiteral("ReceiptCategory"),
                            QStringLiteral("Merchant"),
                            QStringLiteral("ReceiptTag"),
                            QStringLiteral("MigrationState"),
                            QStringLiteral("LibrarySettings"),
                            QStringLiteral("SavedSearch"),
                            QStringLiteral("ReadingRule")};
    // Order counts as well as content. Version 2 is the eleven names above with PaymentCard at the
    // end, and version 3 already has the sixteen names of version 4.
    EXPECT_EQ(names(SchemaV1::models()), v1);
    EXPECT_EQ(names(SchemaV2::models()), v1 + QStringList{QStringLiteral("PaymentCard")});
    EXPECT_EQ(names(SchemaV3::models()), names(SchemaV4::schema().entities()));
    // These compare addresses, not contents. Index 14 is ReadingRule, which gained a field in
    // version 4, so version 3 needs a description of its own. Index 0 is Book, unchanged between
    // the two, so both versions share one object.
    EXPECT_NE(SchemaV3::models()[14], SchemaV4::schema().entities()[14]);
    EXPECT_EQ(SchemaV3::models()[0], SchemaV4::schema().entities()[0]);
    EXPECT_EQ(SchemaV1::versionIdentifier(), QVersionNumber(1, 0, 0));
    EXPECT_LT(SchemaV1::versionIdentifier(), SchemaV2::versionIdentifier());
    EXPECT_EQ(SchemaV3::versionIdentifier(), QVersionNumber(3, 0, 0));
    EXPECT_EQ(SchemaV1::schema().versionIdentifier(), QStringLiteral("1.0.0"));
    const auto stages = QuillbinMigrationPlan::stages();
    ASSERT_EQ(stages.size(), 3U);
    // The plan refers to the schema objects themselves, so the ends of the chain are checked by
    // address: it starts at version 1 and finishes at version 4.
    EXPECT_EQ(stages[0].from, &SchemaV1::schema());
    EXPECT_EQ(stages[2].to, &SchemaV4::schema());
    EXPECT_EQ(names(SchemaV4::models()), names(SchemaV4::schema().entities()));
    for (const Schema* schema : QuillbinMigrationPlan::schemas())
        EXPECT_TRUE(schema->problems().isEmpty()) << schema->problems().join(u';').toStdString();
    EXPECT_EQ(QuillbinMigrationPlan::schemas().back(), &SchemaV4::schema());
}

TEST(SchemaVersions, earlierDeclarationsLackWhatLaterVersionsAdded)
{
    // The indices follow the order checked in the test above: 0 is Book, 1 Receipt, 3
    // AttachmentBlob, 4 ReceiptCategory and 10 ReadingRule. Receipt has 34 fields here and 45 in
    // the current class; the eleven later ones begin with returnStateRaw, right after attachments.
    const auto v1 = SchemaV1::models();
    const QStringList receipt = fieldNames(*v1[1]);
    EXPECT_EQ(receipt.size(), 34);
    EXPECT_EQ(receipt.first(), QStringLiteral("id"));
    EXPECT_EQ(receipt.last(), QStringLiteral("attachments"));
    EXPECT_FALSE(receipt.contains(QStringLiteral("returnStateRaw")));
    // The current Book has a seventeenth field, defaultForTypes. Book and ReceiptCategory both end
    // at defaultForMerchants here because DocumentType, the other side of that relationship, is
    // not in version 1.
    EXPECT_EQ(fieldNames(*v1[0]).size(), 16);
    EXPECT_EQ(fieldNames(*v1[0]).last(), QStringLiteral("defaultForMerchants"));
    EXPECT_EQ(fieldNames(*v1[4]).last(), QStringLiteral("defaultForMerchants"));
    EXPECT_EQ(fieldNames(*v1[10]), (QStringList{QStringLiteral("id"), QStringLiteral("text"),
                                                QStringLiteral("merchantName"), QStringLiteral("categoryID"),
                                                QStringLiteral("bookID"), QStringLiteral("isEnabled"),
                                                QStringLiteral("sortOrder"), QStringLiteral("createdAt")}));
    EXPECT_EQ(fieldNames(ReadingRule::schemaMetadata()).last(), QStringLiteral("targetRaw"));
    EXPECT_TRUE(v1[3]->property(v1[3]->indexOf(QStringLiteral("data"))).externalStorage);
}

// Each test gets its own folder, removed with the fixture, so no store or side file carries over
// from one test to the next.
class Migration : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString store() const { return dir_.filePath(QStringLiteral("Library.store")); }

    // The typed classes carry the current descriptions, so a record of an older version has to be
    // built from that version's own entity. The name must exist in the schema, since the lookup
    // result is dereferenced unchecked.
    std::shared_ptr<DynamicModel> make(const Schema& schema, const char* entity)
    {
        return DynamicModel::make(*schema.entity(QString::fromLatin1(entity)));
    }

    // A store written under `schema` with a little of everything it holds.
    void writeStore(const Schema& schema)
    {
        // Opened without a plan, since the file is new. Container and context are locals, so both
        // are gone before the caller opens the same file again.
        auto container = ModelContainer::open(store(), schema);
        ASSERT_TRUE(container.ok()) << container.error().description().toStdString();
        ModelContext context(**container);
        auto book = make(schema, "Book");
        book->set(QStringLiteral("name"), QStringLiteral("2025"));
        auto category = make(schema, "ReceiptCategory");
        category->set(QStringLiteral("name"), QStringLiteral("Travel"));
        auto tag = make(schema, "ReceiptTag");
        tag->set(QStringLiteral("name"), QStringLiteral("trip"));
        auto receipt = make(schema, "Receipt");
        receipt->set(QStringLiteral("merchantName"), QStringLiteral("Rail Café"));
        receipt->set(QStringLiteral("total"), dec("42.10"));
        receipt->set(QStringLiteral("purchaseDate"), Date(700000000.5));
        // The default is 0, so a value lost in migration would show up as a difference. The half
        // second in the date above serves the same purpose for fractions.
        receipt->set(QStringLiteral("reviewStateRaw"), qint64(1));
        // Only the receipt is inserted. Book, category, tag, attachment and blob are reached
        // through its relationships, and openAndCheck finds them later, so linking them to an
        // inserted object is enough to have them saved.
        context.insert(receipt);
        receipt->setOne(QStringLiteral("book"), book);
        receipt->setOne(QStringLiteral("category"), category);
        receipt->setMany(QStringLiteral("tags"), {tag});
        auto attachment = make(schema, "ReceiptAttachment");
        attachment->set(QStringLiteral("originalFilename"), QStringLiteral("ticket.pdf"));
        auto blob = make(schema, "AttachmentBlob");
        // 102,400 bytes in a field declared for external storage, so the later comparison covers
        // that kind of data too.
        blob->set(QStringLiteral("data"), QByteArray(100 * 1024, 'p'));
        attachment->setOne(QStringLiteral("blob"), blob);
        receipt->setMany(QStringLiteral("attachments"), {attachment});
        auto rule = make(schema, "ReadingRule");
        rule->set(QStringLiteral("text"), QStringLiteral("RAIL"));
        // Nothing links the rule to the receipt, so it needs an insert of its own. Its targetRaw
        // is left unset because versions 1 to 3 have no such field.
        context.insert(rule);
        ASSERT_TRUE(qb::testsupport::succeeded(context.save()));
    }

    // Opens with the current schema and the plan, and checks everything the
    // written store held is there, with the later fields at their defaults.
    void openAndCheck(int expectedStages)
    {
        auto container = ModelContainer::open(store(), SchemaV4::schema(), &QuillbinMigrationPlan::plan());
        ASSERT_TRUE(container.ok()) << container.error().description().toStdString();
        // The count shows where the migration started: 3 for a version 1 store, down to 0 for a
        // current one.
        EXPECT_EQ((*container)->stagesApplied().size(), expectedStages)
            << (*container)->stagesApplied().join(u',').toStdString();
        ModelContext& context = (*container)->mainContext();
        auto receipts = context.fetch<Receipt>(FetchDescriptor::of<Receipt>());
        ASSERT_TRUE(receipts.ok()) << receipts.error().description().toStdString();
        ASSERT_EQ(receipts->size(), 1);
        const auto& receipt = receipts->front();
        EXPECT_EQ(receipt->merchantName(), QStringLiteral("Rail Café"));
        // Written as 42.10; decimals are equal by value, so the trailing zero does not matter.
        EXPECT_EQ(receipt->total(), dec("42.1"));
        EXPECT_EQ(receipt->purchaseDate(), Date(700000000.5));
        EXPECT_EQ(receipt->reviewStateRaw(), 1);
        // From here to documentType are fields added in version 3. Old rows must read as the
        // declared default where there is one, and otherwise as absent or empty.
        EXPECT_EQ(receipt->returnStateRaw(), QStringLiteral("none"));
        EXPECT_FALSE(receipt->returnBy().has_value());
        EXPECT_FALSE(receipt->payBy().has_value());
        EXPECT_EQ(receipt->refundOf(), nullptr);
        EXPECT_TRUE(receipt->refunds().isEmpty());
        EXPECT_TRUE(receipt->customValues().isEmpty());
        EXPECT_TRUE(receipt->folders().isEmpty());
        EXPECT_EQ(receipt->documentType(), nullptr);
        ASSERT_TRUE(receipt->book());
        EXPECT_EQ(receipt->book()->name(), QStringLiteral("2025"));
        EXPECT_EQ(receipt->category()->name(), QStringLiteral("Travel"));
        ASSERT_EQ(receipt->tags().size(), 1);
        EXPECT_EQ(receipt->tags().front()->name(), QStringLiteral("trip"));
        ASSERT_EQ(receipt->attachments().size(), 1);
        const auto attachment = receipt->attachments().front();
        EXPECT_EQ(attachment->originalFilename(), QStringLiteral("ticket.pdf"));
        ASSERT_TRUE(attachment->blob());
        EXPECT_EQ(attachment->blob()->data(), QByteArray(100 * 1024, 'p'));

        auto rules = context.fetch<ReadingRule>(FetchDescriptor::of<ReadingRule>());
        ASSERT_EQ(rules->size(), 1);
        // Added in version 4; the stored rule never had a value for it, so this is the default
        // from the description.
        EXPECT_EQ(rules->front()->targetRaw(), QStringLiteral("text"));
        EXPECT_EQ(rules->front()->text(), QStringLiteral("RAIL"));
        EXPECT_TRUE(context.fetch<Book>(FetchDescriptor::of<Book>())->front()->defaultForTypes().isEmpty());
        EXPECT_EQ(context.fetchCount(FetchDescriptor::of<PaymentCard>()).value(), 0);

        // The migrated store takes new records of the added kinds.
        auto card = PaymentCard::make(QStringLiteral("Visa"), {});
        context.insert(card);
        auto folderReceipt = Receipt::make(dec("1"), QStringLiteral("EUR"));
        context.insert(folderReceipt);
        folderReceipt->setRefundOf(receipt);
        ASSERT_TRUE(qb::testsupport::succeeded(context.save()));
        // Only refundOf was set, on the new receipt. The old receipt must list it through the
        // inverse relationship.
        EXPECT_EQ(receipt->refunds().size(), 1);
        // The version is recorded as JSON text and compared literally, so a change in its
        // formatting fails here as well.
        EXPECT_EQ(shell(store(), QStringLiteral("SELECT Z_PLIST FROM Z_METADATA")),
                  QStringLiteral("{\"schemaVersion\":\"4.0.0\"}"));
        EXPECT_EQ(shell(store(), QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
    }

    QTemporaryDir dir_;
};

TEST_F(Migration, versionOneStoreGoesThroughThreeStages)
{
    writeStore(SchemaV1::schema());
    // Column names are a Z followed by the field name in upper case, so returnStateRaw is looked
    // up as ZRETURNSTATERAW.
    const QString before = shell(store(), QStringLiteral("SELECT name FROM pragma_table_info('ZRECEIPT')"));
    EXPECT_FALSE(before.contains(QStringLiteral("ZRETURNSTATERAW")));
    EXPECT_TRUE(shell(store(), QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'ZPAYMENTCARD'"))
                    .isEmpty());
    openAndCheck(3);
    const QString after = shell(store(), QStringLiteral("SELECT name FROM pragma_table_info('ZRECEIPT')"));
    for (const char* column :
         {"ZRETURNSTATERAW", "ZRETURNBY", "ZREFUNDOF", "ZDOCUMENTTYPE", "ZPAYBY", "ZPAIDAT"})
        EXPECT_TRUE(after.contains(QString::fromLatin1(column))) << column;
    for (const char* table :
         {"ZPAYMENTCARD", "ZDOCUMENTTYPE", "ZCUSTOMFIELD", "ZCUSTOMFIELDVALUE", "ZFOLDER"})
        EXPECT_EQ(shell(store(), QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = '%1'")
                                     .arg(QString::fromLatin1(table))),
                  QStringLiteral("1"))
            << table;
    // The row was written before the column existed, so the stage itself must have filled in the
    // default.
    EXPECT_EQ(shell(store(), QStringLiteral("SELECT ZTARGETRAW FROM ZREADINGRULE")), QStringLiteral("text"));
}

TEST_F(Migration, laterStoresTakeOnlyTheStagesAfterThem)
{
    // Starts at version 2, so only the steps 2 to 3 and 3 to 4 remain.
    writeStore(SchemaV2::schema());
    openAndCheck(2);
}

TEST_F(Migration, versionThreeStoreTakesOneStage)
{
    writeStore(SchemaV3::schema());
    openAndCheck(1);
}

TEST_F(Migration, currentStoreTakesNone)
{
    // No stage may run, yet every check on contents and defaults still has to hold, which also
    // confirms that writeStore and openAndCheck agree when nothing is migrated.
    writeStore(SchemaV4::schema());
    openAndCheck(0);
}

// Hashes the names and contents of everything under a folder, including hidden files and
// subfolders. Entries are sorted by name so that equal folders give equal digests whatever order
// the file system lists them in.
QByteArray folderDigest(const QString& path)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QDir dir(path);
    for (const QString& name :
         dir.entryList(QDir::Files | QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot, QDir::Name)) {
        hash.addData(name.toUtf8());
        QFile file(dir.filePath(name));
        // A directory cannot be opened as a file, so a failed open leads to the recursive call,
        // whose digest stands for the whole subfolder.
        if (file.open(QIODevice::ReadOnly))
            hash.addData(file.readAll());
        else
            hash.addData(folderDigest(dir.filePath(name)));
    }
    return hash.result();
}

TEST_F(Migration, newerStoreIsRefusedAndLeftAsItWas)
{
    // The entities are those of version 4, so nothing but the version number can cause the
    // refusal.
    const Schema future(QStringLiteral("5.0.0"), SchemaV4::schema().entities());
    {
        auto container = ModelContainer::open(store(), future);
        ASSERT_TRUE(container.ok());
        auto receipt = Receipt::make(dec("3"), QStringLiteral("USD"));
        (*container)->mainContext().insert(receipt);
        ASSERT_TRUE(qb::testsupport::succeeded((*container)->mainContext().save()));
    }
    // Taken once the writing container is out of scope. The whole folder is covered, so a side
    // file created by the refused open would show as well as a change to the store.
    const QByteArray before = folderDigest(dir_.path());
    auto opened = ModelContainer::open(store(), SchemaV4::schema(), &QuillbinMigrationPlan::plan());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind, StoreError::Kind::newerFormat);
    EXPECT_TRUE(opened.error().message.contains(QStringLiteral("5.0.0")));
    EXPECT_EQ(folderDigest(dir_.path()), before);
}

TEST_F(Migration, aStageThatFailsLeavesTheStoreAtItsVersion)
{
    writeStore(SchemaV2::schema());
    // Something in the way of stage 2 to 3: a table by the name it needs.
    shell(store(), QStringLiteral("CREATE TABLE ZFOLDER (X INTEGER)"));
    auto opened = ModelContainer::open(store(), SchemaV4::schema(), &QuillbinMigrationPlan::plan());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind, StoreError::Kind::sqlite);
    EXPECT_TRUE(opened.error().message.contains(QStringLiteral("2.0.0")))
        << opened.error().message.toStdString();
    // The version still reads 2.0.0, and neither a new Receipt column nor another new table of the
    // same stage is left behind: a failed stage must take effect entirely or not at all.
    EXPECT_EQ(shell(store(), QStringLiteral("SELECT Z_PLIST FROM Z_METADATA")),
              QStringLiteral("{\"schemaVersion\":\"2.0.0\"}"));
    EXPECT_FALSE(shell(store(), QStringLiteral("SELECT name FROM pragma_table_info('ZRECEIPT')"))
                     .contains(QStringLiteral("ZRETURNSTATERAW")));
    EXPECT_TRUE(shell(store(), QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'ZDOCUMENTTYPE'"))
                    .isEmpty());

    // Out of the way, the same store opens through the remaining stages.
    shell(store(), QStringLiteral("DROP TABLE ZFOLDER"));
    openAndCheck(2);
}

TEST_F(Migration, storeOfAnUnknownVersionIsNotGuessedAt)
{
    // The tables are exactly those of version 2, and 2.5.0 lies below the current version. The
    // store must still be refused, as incompatible and not as newer, because the plan has no
    // schema with that number.
    const Schema odd(QStringLiteral("2.5.0"), SchemaV2::schema().entities());
    {
        auto container = ModelContainer::open(store(), odd);
        ASSERT_TRUE(container.ok());
    }
    auto opened = ModelContainer::open(store(), SchemaV4::schema(), &QuillbinMigrationPlan::plan());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind, StoreError::Kind::incompatible);
}

} // namespace

namespace {

// The tables and columns of a store, as the sqlite3 shell lists them; the
// search index and sort keys, derived data the store makes when missing,
// aside.
QString layoutOf(const QString& store)
{
    // Gives one TABLE.COLUMN line per column, sorted. In LIKE an underscore matches any character,
    // so it is escaped with an exclamation mark to stand for itself in the excluded prefixes.
    return shell(
        store,
        QStringLiteral("SELECT m.name || '.' || p.name FROM sqlite_master m, pragma_table_info(m.name) p "
                       "WHERE m.type = 'table' AND m.name NOT LIKE 'Z!_SEARCH%' ESCAPE '!' AND m.name "
                       "NOT LIKE 'Z!_SORTKEY%' ESCAPE '!' AND p.name NOT LIKE 'Z!_SORTKEY%' ESCAPE '!' "
                       "ORDER BY 1"));
}

TEST_F(Migration, eachStageAddsItsTablesAndColumns)
{
    writeStore(SchemaV1::schema());
    const std::vector<const Schema*> versions = QuillbinMigrationPlan::schemas();
    QStringList previous = layoutOf(store()).split(u'\n');
    // At step i the plan holds the first i + 1 versions. For i = 2 that is versions 1, 2 and 3,
    // and as the store is already at version 2, one stage is left to run.
    for (std::size_t i = 1; i < versions.size(); ++i) {
        // A plan that ends at this version: one stage at a time.
        const MigrationPlan partial{std::vector<const Schema*>(
            versions.begin(), versions.begin() + static_cast<std::ptrdiff_t>(i) + 1)};
        auto container = ModelContainer::open(store(), *versions[i], &partial);
        ASSERT_TRUE(container.ok()) << container.error().description().toStdString();
        EXPECT_EQ((*container)->stagesApplied().size(), 1);
        // Lets go of the container before the shell reads the layout and the next round opens the
        // file.
        container->reset();
        const QStringList now = layoutOf(store()).split(u'\n');
        QStringList added;
        for (const QString& column : now) {
            if (!previous.contains(column))
                added << column;
        }
        // Stages may only add; a column that vanished or was renamed would be reported here.
        for (const QString& column : previous)
            EXPECT_TRUE(now.contains(column)) << "stage " << i << " removed " << column.toStdString();
        // Step 1 brings payment cards, step 2 the return fields, folders and document types. Step
        // 3 is held to equality, so it may add that single column and nothing else.
        if (i == 1) {
            EXPECT_TRUE(added.contains(QStringLiteral("ZPAYMENTCARD.ZNAME")));
            EXPECT_FALSE(added.contains(QStringLiteral("ZRECEIPT.ZRETURNSTATERAW")));
        } else if (i == 2) {
            EXPECT_TRUE(added.contains(QStringLiteral("ZRECEIPT.ZRETURNSTATERAW")));
            EXPECT_TRUE(added.contains(QStringLiteral("ZFOLDER.ZNAME")));
            EXPECT_TRUE(added.contains(QStringLiteral("ZDOCUMENTTYPE.ZNAME")));
            EXPECT_FALSE(added.contains(QStringLiteral("ZREADINGRULE.ZTARGETRAW")));
        } else {
            EXPECT_EQ(added, QStringList{QStringLiteral("ZREADINGRULE.ZTARGETRAW")});
        }
        EXPECT_EQ(shell(store(), QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT")), QStringLiteral("1"));
        // The next round is compared with this layout, so each stage answers only for its own
        // additions.
        previous = now;
    }
}

} // namespace
