// A library shared by contexts and processes keeps every change: saves over
// records deleted elsewhere are conflicts that write nothing, undo brings a
// deleted receipt back with everything it had, and random work by two
// contexts and a second process leaves a whole store.

#include "RandomLibraryWork.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/StoreLayout.h"
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldKind.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/ExtractedReceipt.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SchemaV4.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "DecimalText.h"
#include "QtPrinting.h"
#include "SqliteShell.h"
#include "StoreAssertions.h"
#include "StoreTest.h"

namespace qb::core {
namespace {

using namespace qb::objectstore;
using testsupport::dec;
using testsupport::sqliteShell;
using testsupport::succeeded;

class StoreAgreement : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    QStringList dataFiles() const
    {
        QStringList files = QDir(dataFolder()).entryList(QDir::Files);
        files.sort();
        return files;
    }

    // Every row that points at a missing row, by the layout of the schema.
    QString danglingReferences() const
    {
        const StoreLayout layout(SchemaV4::schema(), container_->entityNumbers());
        QStringList queries;
        for (const EntityDescription* entity : SchemaV4::schema().entities()) {
            for (int i = 0; i < entity->propertyCount(); ++i) {
                const PropertyDescription& p = entity->property(i);
                const EntityDescription* destination = SchemaV4::schema().entity(p.destination);
                if (p.kind == PropertyDescription::Kind::toOne) {
                    queries << QStringLiteral(
                                   "SELECT '%1.%2 ' || Z_PK FROM %3 WHERE %4 IS NOT NULL AND %4 NOT IN "
                                   "(SELECT Z_PK FROM %5)")
                                   .arg(entity->name(), p.name, entity->tableName(), entity->column(i),
                                        destination->tableName());
                } else if (layout.isManyToMany(p)) {
                    const StoreLayout::JoinTable& join = layout.cachedJoinTable(*entity, i);
                    if (!join.ownerSide)
                        continue;
                    queries << QStringLiteral(
                                   "SELECT '%1 ' || %2 || ' ' || %3 FROM %1 WHERE %2 NOT IN (SELECT Z_PK "
                                   "FROM %4) OR %3 NOT IN (SELECT Z_PK FROM %5)")
                                   .arg(join.table, join.ownerColumn, join.destinationColumn,
                                        entity->tableName(), destination->tableName());
                }
            }
        }
        return shell(queries.join(QStringLiteral(" UNION ALL ")));
    }
    // The files the rows refer to.
    QStringList referencedFiles() const
    {
        const QString hex = shell(QStringLiteral(
            "SELECT hex(substr(ZDATA, 2)) FROM ZATTACHMENTBLOB WHERE substr(ZDATA, 1, 1) = x'02' UNION ALL "
            "SELECT hex(substr(ZTHUMBNAIL, 2)) FROM ZRECEIPTATTACHMENT WHERE substr(ZTHUMBNAIL, 1, 1) = "
            "x'02'"));
        QStringList names;
        for (const QString& line : hex.split(u'\n', Qt::SkipEmptyParts))
            names << QString::fromLatin1(QByteArray::fromHex(line.toLatin1()));
        names.sort();
        return names;
    }

    // Files on disk that no row names, and names of rows whose file is
    // missing; empty when the two agree.
    QString fileMismatch() const
    {
        const QStringList files = dataFiles();
        const QStringList named = referencedFiles();
        const QSet<QString> onDisk(files.begin(), files.end());
        const QSet<QString> inRows(named.begin(), named.end());
        QStringList unnamed = QSet<QString>(onDisk).subtract(inRows).values();
        QStringList missing = QSet<QString>(inRows).subtract(onDisk).values();
        unnamed.sort();
        missing.sort();
        if (unnamed.isEmpty() && missing.isEmpty() && files.size() == named.size())
            return {};
        return QStringLiteral("%1 files, %2 names; no row names: %3; no file for: %4")
            .arg(files.size())
            .arg(named.size())
            .arg(unnamed.join(u' '), missing.join(u' '));
    }
};

// A receipt with everything a deletion must bring back.
std::shared_ptr<Receipt> fullReceipt(ModelContext& context)
{
    auto receipt = Receipt::make(dec("42.10"), QStringLiteral("EUR"));
    receipt->setMerchantName(QStringLiteral("Corner Market"));
    receipt->setRecognizedText(QStringLiteral("CORNER MARKET\nTOTAL 42.10\n").repeated(60));
    ExtractedReceipt extracted;
    extracted.setValue(
        ExtractedReceipt::Value{QStringLiteral("Corner Market"), 0.9, ExtractedReceipt::Source::ocr},
        ExtractedReceipt::Field::merchant);
    receipt->setExtracted(extracted);
    context.insert(receipt);
    auto tag = ReceiptTag::make(QStringLiteral("groceries"));
    context.insert(tag);
    receipt->setTags({tag});
    auto field = CustomField::make(QStringLiteral("Project"), CustomFieldKind::text);
    context.insert(field);
    auto value = CustomFieldValue::make();
    value->setText(QStringLiteral("Kitchen"));
    value->setField(field);
    value->setReceipt(receipt);
    auto attachment = ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"), QStringLiteral("scan.pdf"));
    attachment->setThumbnail(QByteArray(40 * 1024, 't'));
    attachment->setBlob(AttachmentBlob::make(QByteArray(500 * 1024, 'd')));
    attachment->setReceipt(receipt);
    return receipt;
}

TEST_F(StoreAgreement, editingAReceiptAnotherContextDeletedWritesNothing)
{
    // Given context A holding a saved receipt,
    ModelContext a(*container_);
    auto receipt = fullReceipt(a);
    ASSERT_TRUE(succeeded(a.save()));
    const QStringList files = dataFiles();
    ASSERT_EQ(files.size(), 2);

    // when context B deletes it, and A then edits it, adds an attachment and
    // a tag, and saves,
    ModelContext b(*container_);
    b.deleteObject(b.model(receipt->persistentModelID()));
    ASSERT_TRUE(succeeded(b.save()));
    receipt->setNotes(QStringLiteral("edited"));
    auto attachment = ReceiptAttachment::make(QStringLiteral("public.jpeg"), QStringLiteral("photo.jpg"));
    attachment->setBlob(AttachmentBlob::make(QByteArray(64 * 1024, 'p')));
    attachment->setReceipt(receipt);
    auto tag = ReceiptTag::make(QStringLiteral("new"));
    receipt->setTags({tag});
    const StoreStatus saved = a.save();

    // then A is told of the conflict, keeps its changes, and the store holds
    // no row or file pointing at the deleted receipt.
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().kind, StoreError::Kind::conflict);
    EXPECT_TRUE(a.hasChanges());
    EXPECT_EQ(shell(QStringLiteral("SELECT (SELECT COUNT(*) FROM ZRECEIPT) || (SELECT COUNT(*) FROM "
                                   "ZRECEIPTATTACHMENT) || (SELECT COUNT(*) FROM ZATTACHMENTBLOB) || (SELECT "
                                   "COUNT(*) FROM ZCUSTOMFIELDVALUE)")),
              QStringLiteral("0000"));
    EXPECT_EQ(danglingReferences(), QString());
    EXPECT_TRUE(dataFiles().isEmpty()) << dataFiles().join(u' ').toStdString();
}

TEST_F(StoreAgreement, undoingASavedDeletionBringsTheReceiptBackWhole)
{
    {
        ModelContext writer(*container_);
        fullReceipt(writer);
        ASSERT_TRUE(succeeded(writer.save()));
    }
    const QString columns = QStringLiteral(
        "SELECT Z_PK, ZTOTAL, ZMERCHANTNAME, length(ZRECOGNIZEDTEXT), hex(ZEXTRACTIONDATA) FROM ZRECEIPT; "
        "SELECT Z_PK, ZRECEIPT, ZBLOB, hex(ZTHUMBNAIL) FROM ZRECEIPTATTACHMENT; "
        "SELECT Z_PK, ZATTACHMENT, hex(ZDATA) FROM ZATTACHMENTBLOB; "
        "SELECT Z_PK, ZTEXT, ZFIELD, ZRECEIPT FROM ZCUSTOMFIELDVALUE; SELECT * FROM Z_2TAGS;");
    const QString before = shell(columns);
    const QStringList files = dataFiles();

    // A context that read the receipt's list columns only deletes it as one
    // step, saves, undoes and saves again.
    ModelContext context(*container_);
    foundation::UndoManager undo;
    context.setUndoManager(&undo);
    auto receipts = context.fetch<Receipt>(FetchDescriptor::of<Receipt>());
    ASSERT_EQ(receipts->size(), 1);
    undo.beginUndoGrouping();
    context.deleteObject(receipts->front());
    undo.endUndoGrouping();
    ASSERT_TRUE(succeeded(context.save()));
    ASSERT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT")), QStringLiteral("0"));
    undo.undo();
    ASSERT_TRUE(succeeded(context.save()));

    EXPECT_EQ(shell(columns), before);
    EXPECT_EQ(dataFiles(), files);
    EXPECT_EQ(referencedFiles(), files);
    EXPECT_EQ(danglingReferences(), QString());
    ModelContext reader(*container_);
    auto fetched = reader.fetch<Receipt>(FetchDescriptor::of<Receipt>());
    ASSERT_TRUE(fetched.ok()) << fetched.error().description().toStdString();
    const auto back = fetched.value();
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.front()->extracted()->valueForField(ExtractedReceipt::Field::merchant)->text,
              QStringLiteral("Corner Market"));
    EXPECT_EQ(back.front()->attachments().front()->blob()->data(), QByteArray(500 * 1024, 'd'));
    EXPECT_EQ(back.front()->customValues().front()->text(), QStringLiteral("Kitchen"));
}

// Whether this process holds a lock on the file at `path` (/proc/locks).
bool holdsLock(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray file = ':' + QByteArray::number(static_cast<qulonglong>(info.st_ino)) + ' ';
    const QByteArray owner = ' ' + QByteArray::number(QCoreApplication::applicationPid()) + ' ';
    for (const QByteArray& line : locks.readAll().split('\n')) {
        if (line.contains(file) && line.contains(owner))
            return true;
    }
    return false;
}

TEST_F(StoreAgreement, openingTheStoreAgainInTheProcessKeepsItsLocks)
{
    // While a container has the store open, the process holds a lock on the
    // file, so another program that closes last does not fold the log away
    // under it.
    ModelContext writer(*container_);
    writer.insert(Receipt::make(dec("1"), QStringLiteral("EUR")));
    ASSERT_TRUE(succeeded(writer.save()));
    {
        ModelContext passing(*container_);
        ASSERT_TRUE(passing.fetchCount(FetchDescriptor::of<Receipt>()).ok());
    }
    EXPECT_TRUE(holdsLock(storePath()));

    // A second container of the same process reads the store and goes.
    {
        auto again = open();
        ASSERT_TRUE(again);
        ModelContext reader(*again);
        EXPECT_EQ(reader.fetchCount(FetchDescriptor::of<Receipt>()).value(), 1);
    }
    EXPECT_TRUE(holdsLock(storePath()));
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT")), QStringLiteral("1"));

    // What the first container saves next is what every program reads.
    writer.insert(Receipt::make(dec("2"), QStringLiteral("EUR")));
    ASSERT_TRUE(succeeded(writer.save()));
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT")), QStringLiteral("2"));
    ModelContext fresh(*container_);
    EXPECT_EQ(fresh.fetchCount(FetchDescriptor::of<Receipt>()).value(), 2);
}

TEST_F(StoreAgreement, anOpenContainerLeavesTheWholeLogToFold)
{
    // The connection a container keeps open holds its lock but no snapshot:
    // a checkpoint after a save folds every page of the log into the store.
    ModelContext writer(*container_);
    for (int i = 0; i < 200; ++i) {
        auto receipt = Receipt::make(dec("1"), QStringLiteral("EUR"));
        receipt->setRecognizedText(QString(2000, u'x'));
        writer.insert(receipt);
    }
    ASSERT_TRUE(succeeded(writer.save()));
    container_->waitForSearchIndexes();
    const QStringList result = shell(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")).split(u'|');
    ASSERT_EQ(result.size(), 3);
    EXPECT_EQ(result[0], QStringLiteral("0"));
    EXPECT_GT(result[1].toInt(), 0);
    EXPECT_EQ(result[2], result[1]) << "frames in the log, frames folded";
}

TEST_F(StoreAgreement, twoContextsAndTwoProcessesLeaveAWholeStore)
{
    // A second process works on the same store the whole time.
    QProcess other;
    other.start(QStringLiteral(QB_STORE_WORKER), {storePath(), QStringLiteral("7"), QStringLiteral("10000")});
    ASSERT_TRUE(other.waitForStarted());

    // Two contexts of this process take turns at random.
    ModelContext first(*container_);
    ModelContext second(*container_);
    testsupport::RandomLibraryWork one(first, 1);
    testsupport::RandomLibraryWork two(second, 2);
    std::mt19937 turns(3);
    for (int i = 0; i < 10000; ++i)
        (turns() % 2 ? one : two).step();
    one.finish();
    two.finish();
    ASSERT_TRUE(other.waitForFinished(600000));
    EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();

    EXPECT_EQ(one.tally().failure, QString());
    EXPECT_EQ(two.tally().failure, QString());
    EXPECT_GT(one.tally().saves - one.tally().conflicts, 100);
    EXPECT_GT(two.tally().saves - two.tally().conflicts, 100);
    RecordProperty("conflicts", one.tally().conflicts + two.tally().conflicts);
    RecordProperty("other", other.readAllStandardOutput().trimmed().toStdString());

    // The store is whole: no row points at a missing row, every file a row
    // names is there, and no file is left that no row names.
    EXPECT_EQ(danglingReferences(), QString());
    EXPECT_EQ(shell(QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
    EXPECT_EQ(fileMismatch(), QString());
    EXPECT_GT(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT")).toInt(), 0);
}

} // namespace
} // namespace qb::core
