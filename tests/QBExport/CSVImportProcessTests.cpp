// An import in a process of its own, killed at any moment: the library keeps
// nothing of it or all of it, and takes the same file whole afterwards.

#include "QBExport/Csv/ReceiptCSV.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>

#include "ExportFixture.h"
#include "VirtualDisplay.h"

namespace qb::exporting {
namespace {

constexpr int kReceipts = 40'000;

class CSVImportProcessTest : public testing::ExportStoreTest {
protected:
    // Our own file of receipts with what people fill in.
    QString writeFile()
    {
        const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
        const QList<ExportField> fields = {{QUuid::createUuid(), u"Project"_qs, core::CustomFieldKind::text}};
        QList<ExportReceipt> receipts;
        receipts.reserve(kReceipts);
        for (int i = 0; i < kReceipts; ++i) {
            ExportReceipt r;
            r.id = QUuid::createUuid();
            r.purchaseDate = calendar.date(2025, 1 + i % 12, 1 + i % 28);
            r.createdAt = *r.purchaseDate;
            r.merchantName = QStringLiteral("Merchant %1").arg(i % 40);
            r.categoryName = QStringLiteral("Category %1").arg(i % 12);
            r.bookName = QStringLiteral("Book %1").arg(i % 3);
            r.total = foundation::Decimal::fromParts(false, quint64(i) * 7 + 5, -2);
            r.currencyCode = u"EUR"_qs;
            r.tags = {QStringLiteral("tag %1").arg(i % 20)};
            r.notes = QStringLiteral("Lunch with the team about the spring catalogue, table %1.").arg(i);
            r.customValues = {{fields[0].id, QStringLiteral("P-%1").arg(i % 50)}};
            receipts.append(r);
        }
        const QString path = dir_.filePath(u"receipts.csv"_qs);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ReceiptCSV::makeText(receipts, fields, calendar, false));
        return path;
    }

    // A library of its own, closed, with one receipt and a category.
    QString makeLibrary(const QString& name)
    {
        EXPECT_TRUE(QDir(dir_.path()).mkpath(name));
        const QString path = dir_.filePath(name + u"/Library.store"_qs);
        auto library = objectstore::ModelContainer::open(path, core::SchemaV4::schema());
        EXPECT_TRUE(library.ok());
        if (!library.ok())
            return path;
        objectstore::ModelContext& context = (*library)->mainContext();
        auto receipt = core::Receipt::make(testsupport::dec("4.00"), u"EUR"_qs);
        receipt->setMerchantName(u"Corner Shop"_qs);
        context.insert(receipt);
        context.insert(core::ReceiptCategory::make(u"Category 1"_qs, u"tag"_qs, u"#8E8E93"_qs));
        EXPECT_TRUE(context.save().ok());
        return path;
    }

    static QString countsOf(const QString& store)
    {
        return testsupport::sqliteShell(
            store, u"SELECT (SELECT COUNT(*) FROM ZRECEIPT), (SELECT COUNT(*) FROM ZBOOK), (SELECT COUNT(*) "
                   u"FROM ZRECEIPTCATEGORY), (SELECT COUNT(*) FROM ZRECEIPTTAG), (SELECT COUNT(*) FROM "
                   u"ZCUSTOMFIELD), (SELECT COUNT(*) FROM ZCUSTOMFIELDVALUE), (SELECT COUNT(*) FROM "
                   u"ZMERCHANT);"_qs);
    }
};

const QString kBefore = u"1|0|1|0|0|0|0"_qs;
const QString kAfter = QStringLiteral("%1|3|12|20|1|%2|41").arg(kReceipts + 1).arg(kReceipts);

// Waits until `process` has printed a whole line or ended, or `ms` passed;
// answers whether it printed or ended.
bool waitForLine(QProcess& process, int ms)
{
    const auto done = [&] { return process.canReadLine() || process.state() == QProcess::NotRunning; };
    if (done())
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        if (done())
            loop.quit();
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    deadline.start(ms);
    loop.exec();
    return done();
}

TEST_F(CSVImportProcessTest, killingTheImportAtAnyMomentLeavesTheLibraryAsItWasOrWholeNeverHalf)
{
    // Given a file, and how long its import takes to commit in a library
    // (the probe prints its count right after the commit),
    const QString file = writeFile();
    const QString measured = makeLibrary(u"measured"_qs);
    QProcess full;
    full.start(QStringLiteral(QB_CSV_IMPORT_PROBE), {measured, file});
    ASSERT_TRUE(waitForLine(full, 120'000));
    ASSERT_EQ(full.readLine().trimmed(), QByteArray("importing")) << full.readAllStandardError().data();
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(waitForLine(full, 300'000));
    qint64 commitMs = timer.elapsed();
    ASSERT_TRUE(full.state() == QProcess::NotRunning || full.waitForFinished(300'000));
    ASSERT_EQ(full.exitCode(), 0) << full.readAllStandardError().data();
    ASSERT_EQ(countsOf(measured), kAfter);

    // when the importing process is killed at moments spread over the run
    // up to its commit, then each kill leaves the library as it was or,
    // past the commit, whole; and a library left as it was takes the whole
    // file next time. The machine's load changes how long a run takes: a
    // run that commits before its moment shows the commit to come sooner
    // now, and the moment is tried again, as that share of the shorter time.
    int untouched = 0;
    int late = 0;
    for (const double at : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            SCOPED_TRACE(::testing::Message() << at << " of " << commitMs << " ms, attempt " << attempt);
            const QString store = makeLibrary(QStringLiteral("killed-%1-%2").arg(at).arg(attempt));
            ASSERT_EQ(countsOf(store), kBefore);
            QProcess probe;
            probe.start(QStringLiteral(QB_CSV_IMPORT_PROBE), {store, file});
            ASSERT_TRUE(waitForLine(probe, 120'000));
            ASSERT_EQ(probe.readLine().trimmed(), QByteArray("importing"))
                << probe.readAllStandardError().data();
            QElapsedTimer since;
            since.start();
            // The moment is the point of the test: the process ends then,
            // whatever it is doing, unless it has committed before.
            const bool committedFirst = waitForLine(probe, int(at * double(commitMs)));
            const qint64 killedAt = since.elapsed();
            probe.kill();
            ASSERT_TRUE(probe.state() == QProcess::NotRunning || probe.waitForFinished());
            const QString counts = countsOf(store);
            if (committedFirst)
                EXPECT_EQ(counts, kAfter) << "a run that committed keeps the whole file";
            else
                EXPECT_TRUE(counts == kBefore || counts == kAfter) << counts.toStdString();
            if (counts == kBefore) {
                if (++untouched == 1) {
                    QProcess again;
                    again.start(QStringLiteral(QB_CSV_IMPORT_PROBE), {store, file});
                    ASSERT_TRUE(again.waitForFinished(300'000));
                    ASSERT_EQ(again.exitCode(), 0) << again.readAllStandardError().data();
                    EXPECT_EQ(again.readAllStandardOutput(),
                              QByteArray("importing\n") + QByteArray::number(kReceipts) + '\n');
                    EXPECT_EQ(countsOf(store), kAfter);
                }
                break;
            }
            // Past the commit: this run committed within the time it ran.
            ++late;
            commitMs = std::min(commitMs, killedAt);
        }
    }
    EXPECT_GE(untouched, 3) << "most kills came after the commit (" << late << " late): the import took "
                            << commitMs << " ms to commit";
}

// The peak memory in kB of importing `bytes` in a process of its own, and
// the number of receipts it imported; nothing when the process failed.
std::optional<std::pair<qint64, qint64>> peakOfImport(const QString& store, const QString& path,
                                                      const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return std::nullopt;
    file.close();
    QProcess probe;
    probe.start(QStringLiteral(QB_CSV_IMPORT_PROBE), {store, path, u"--peak-memory"_qs});
    if (!probe.waitForFinished(300'000) || probe.exitCode() != 0) {
        ADD_FAILURE() << probe.readAllStandardError().toStdString();
        return std::nullopt;
    }
    const QList<QByteArray> lines = probe.readAllStandardOutput().trimmed().split('\n');
    if (lines.size() != 3 || !lines[2].startsWith("peak "))
        return std::nullopt;
    return std::pair{lines[2].mid(5).toLongLong(), lines[1].toLongLong()};
}

TEST_F(CSVImportProcessTest, aFileWithOneHugeCellIsReadInASmallMultipleOfItsSize)
{
    // Given a file of 60 MB, nearly all of it one note, and the same file
    // without that note,
    const QByteArray head = "Date,Vendor,Amount,Memo\n2024-01-02,Shop,1.50,short\n2024-01-03,Kiosk,2.50,";
    const QByteArray tail = "\n2024-01-04,Bakery,3.50,short\n";
    const QByteArray large = head + QByteArray(60 << 20, 'x') + tail;
    const QByteArray small = head + "x" + tail;

    // when each is imported in a process of its own,
    const auto few = peakOfImport(makeLibrary(u"small"_qs), dir_.filePath(u"small.csv"_qs), small);
    const auto huge = peakOfImport(makeLibrary(u"large"_qs), dir_.filePath(u"large.csv"_qs), large);
    ASSERT_TRUE(few && huge);

    // then the note costs less than four times the file (its bytes, and
    // their text at two bytes a character, are held while it is read), its
    // row is left out and the other two come in.
#if !defined(__SANITIZE_ADDRESS__)
    // (The address sanitizer keeps freed buffers in quarantine, so the
    // peak is measured in the plain build only.)
    EXPECT_LT(huge->first - few->first, 4 * large.size() / 1024)
        << huge->first << " kB against " << few->first << " kB";
#endif
    EXPECT_EQ(few->second, 3);
    EXPECT_EQ(huge->second, 2);
    EXPECT_EQ(testsupport::sqliteShell(dir_.filePath(u"large/Library.store"_qs),
                                       u"SELECT MAX(LENGTH(ZNOTES)) FROM ZRECEIPT;"_qs)
                  .trimmed(),
              u"5"_qs);
}

} // namespace
} // namespace qb::exporting
