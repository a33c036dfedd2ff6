// The original files: how they are named, and how they go into a folder or
// a ZIP archive, with progress, missing files counted, and nothing left
// behind or replaced when the export stops.

#include "QBExport/Files/ExportFile.h"
#include "QBExport/Originals/OriginalFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tuple>

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "OutsideTools.h"
#include "QtPrinting.h"

namespace qb::exporting {
namespace {

using OriginalFiles::Entry;
using testsupport::dec;

// Checks two stages that meet in a list of entries, each an attachment id with a file name. The
// naming tests turn receipts built in memory into entries and compare the texts. The writing tests
// make entries of their own, register bytes for them in the fixture and hand both writers a
// provider that looks those bytes up by id. An entry with no registered bytes stands for a missing
// attachment, while a store error ends the export. Results are judged from the disk, hidden files
// included, and archives also by outside readers.
const foundation::Calendar utc{QTimeZone::utc()};

// The date is fixed at 12 March 2025 and read back in UTC, so names start with 2025-03-12 on any
// machine. A null merchant leaves the name unset, which is not the same input as a name that
// cleans to nothing. The default total has one decimal on purpose: 54.2 has to come out as 54.20.
ExportReceipt receiptWith(QList<const char*> contentTypes, const char* merchant = "Corner Cafe",
                          const char* total = "54.2")
{
    ExportReceipt r;
    r.id = QUuid::createUuid();
    r.purchaseDate =
        foundation::Date::fromDateTime(QDateTime(QDate(2025, 3, 12), QTime(10, 0), QTimeZone::utc()));
    if (merchant)
        r.merchantName = QString::fromUtf8(merchant);
    r.total = dec(total);
    r.currencyCode = QStringLiteral("USD");
    for (const char* type : contentTypes)
        r.attachments.append(
            ExportReceipt::AttachmentInfo{QUuid::createUuid(), std::nullopt, QString::fromLatin1(type)});
    return r;
}

QStringList namesOf(const QList<Entry>& entries)
{
    QStringList names;
    for (const Entry& entry : entries)
        names.append(entry.name);
    return names;
}

TEST(OriginalFilesTest, namesAreDateMerchantAndTotalMadeUnique)
{
    // Three attachments of one type share a base name, so the second and third get -2 and -3
    // before the extension.
    const ExportReceipt three = receiptWith({"public.jpeg", "public.jpeg", "public.jpeg"});
    // "***" cleans to nothing, and its separator goes with it: 2025-03-12_7.00, without a double
    // underscore. The two attachments share that base but need no number, because .pdf and .dat
    // already tell them apart. A content type that is not known gives .dat, and the receipt
    // without attachments adds no entry.
    const ExportReceipt other = receiptWith({"com.adobe.pdf", "application/x-unknown"}, "***", "7");
    EXPECT_EQ(namesOf(OriginalFiles::entries({three, other, receiptWith({})}, utc)),
              QStringList({u"2025-03-12_Corner Cafe_54.20.jpeg"_qs, u"2025-03-12_Corner Cafe_54.20-2.jpeg"_qs,
                           u"2025-03-12_Corner Cafe_54.20-3.jpeg"_qs, u"2025-03-12_7.00.pdf"_qs,
                           u"2025-03-12_7.00.dat"_qs}));
}

TEST(OriginalFilesTest, namesDifferingInCaseCollideAndOutsideNamesAreMadeSafe)
{
    const ExportReceipt r = receiptWith({"com.adobe.pdf", "com.adobe.pdf", "com.adobe.pdf", "com.adobe.pdf"});
    // One base for each of the four attachments, handed out in order by the callback below. A
    // callback asked more than once for an attachment would shift the names and run past the end
    // of this list.
    const QStringList bases{u"receipt"_qs, u"Receipt"_qs, u"..hidden\u0007/../x"_qs, QString(300, u'é')};
    qsizetype next = 0;
    const QList<Entry> entries =
        OriginalFiles::entries({r}, utc, [&](const auto&, const auto&) { return bases[next++]; });
    const QStringList names = namesOf(entries);
    // "Receipt" gets a number although its spelling differs, since a folder that ignores case
    // would hold one file for both. In the third name the leading dots go, the control character
    // and the slash after it leave one dash, and the later slash becomes another, so no path
    // separator survives.
    EXPECT_EQ(names.mid(0, 3), QStringList({u"receipt.pdf"_qs, u"Receipt-2.pdf"_qs, u"hidden-..-x.pdf"_qs}));
    // 300 é are 600 bytes in UTF-8, so the base has to be cut to leave room for the extension
    // within 255 bytes. The limit is in bytes, not characters: 251 bytes would end in the middle
    // of an é, and the next check shows that whole letters stand before ".pdf".
    EXPECT_LE(names[3].toUtf8().size(), 255);
    EXPECT_TRUE(names[3].endsWith(u"éé.pdf"_qs));
}

// Printable ASCII names take a shorter way than other text; both agree.
// A name is written as it reads: "\u202Eevil exe.txt" would show as
// "txt.exe live" in a file manager and in the archive's list.
TEST(OriginalFilesTest, namesKeepNoCharactersThatTurnTheirDirection)
{
    const ExportReceipt r = receiptWith({"public.png", "public.png"}, "\u202Eevil\u200F exe.txt");
    // The characters arrive by two routes, through a caller's own base name here and through the
    // merchant's name in the loop below, and both have to drop them. The ".txt" is part of the
    // base, so the number goes after it and before the real extension.
    const QList<Entry> named = OriginalFiles::entries(
        {r}, utc, [](const auto&, const auto&) { return u"\u202Eevil\u2066 exe.txt\u2069\u061C"_qs; });
    EXPECT_EQ(namesOf(named), QStringList({u"evil exe.txt.png"_qs, u"evil exe.txt-2.png"_qs}));
    for (const Entry& entry : OriginalFiles::entries({r}, utc))
        EXPECT_FALSE(entry.name.contains(QChar(0x202E)) || entry.name.contains(QChar(0x200F)))
            << entry.name.toStdString();
}

TEST(OriginalFilesTest, plainAndOtherNamesAreCleanedAlike)
{
    // Characters outside the allowed set become a dash, and a run of them becomes one: "\r\n"
    // gives "a-b", just as "\n" does. Dashes already in the name are not merged. Spaces, dots and
    // dashes are trimmed from the ends before the cut to 60, so x, 70 dashes and y end as x and 59
    // dashes, with the dashes left at the end by the cut still there.
    const std::vector<std::pair<QString, QString>> cases{
        {u"  Corner Cafe #12. "_qs, u"Corner Cafe -12"_qs},
        {u"A.B-C&D 1/2"_qs, u"A.B-C&D 1-2"_qs},
        {u"~Tab\tShop~"_qs, u"Tab-Shop"_qs},
        {u"...-"_qs, QString()},
        {QString(65, u'x') + u"!"_qs, QString(60, u'x')},
        {u"x"_qs + QString(70, u'-') + u"y"_qs, u"x"_qs + QString(59, u'-')},
        {u"  Caf\u00e9 #12. "_qs, u"Caf\u00e9 -12"_qs},
        {u"a\r\nb"_qs, u"a-b"_qs},
        {u"a\nb"_qs, u"a-b"_qs},
    };
    for (const auto& [name, cleaned] : cases)
        EXPECT_EQ(OriginalFiles::cleanMerchant(name), cleaned) << qPrintable(name);
}

TEST(OriginalFilesTest, merchantsAreCleanedTrimmedAndCut)
{
    EXPECT_EQ(OriginalFiles::cleanMerchant(u"***"_qs), QString());
    // The apostrophe becomes a dash and stays because it is inside the name; the dash at the front
    // is trimmed along with the space.
    EXPECT_EQ(OriginalFiles::cleanMerchant(u" -Ben & Jerry's. "_qs), u"Ben & Jerry-s"_qs);
    EXPECT_EQ(OriginalFiles::cleanMerchant(u"Café Ωmega"_qs), u"Café Ωmega"_qs);
    EXPECT_EQ(OriginalFiles::cleanMerchant(QString(80, u'a')), QString(60, u'a'));
    // Totals are padded to the currency's usual decimals, two for USD and none for JPY, without
    // grouping marks. Further digits are kept up to three decimals: 1234.567 stays whole, while
    // 1.23456 is rounded to 1.235.
    EXPECT_EQ(OriginalFiles::plainTotal(dec("12.5"), u"USD"_qs), u"12.50"_qs);
    EXPECT_EQ(OriginalFiles::plainTotal(dec("1234.567"), u"USD"_qs), u"1234.567"_qs);
    EXPECT_EQ(OriginalFiles::plainTotal(dec("-3"), u"USD"_qs), u"-3.00"_qs);
    EXPECT_EQ(OriginalFiles::plainTotal(dec("1000"), u"JPY"_qs), u"1000"_qs);
    EXPECT_EQ(OriginalFiles::plainTotal(dec("1.23456"), u"USD"_qs), u"1.235"_qs);
}

// The process's umask for one scope.
class ScopedUmask {
public:
    // umask sets the new mask and returns the old one in the same call, so there is no separate
    // step to read it. The mask belongs to the whole process, which is why it has to be put back
    // even when an assertion leaves the test early.
    explicit ScopedUmask(mode_t mask)
        : before_(::umask(mask))
    {}
    ~ScopedUmask() { ::umask(before_); }
    // A copy would restore the mask a second time, at a moment nobody chose.
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t before_;
};

// A limit on the size of files this process writes, for one scope: a write
// past it fails with EFBIG, as one on a full disk fails with ENOSPC.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that the
        // code under test can handle, so this has to be in place before the limit is lowered.
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before_;
        // Just the soft limit is lowered. The hard limit stays as it was, so the destructor may
        // raise the soft one again without special rights.
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        // The signal's old handling comes back after the limit is lifted; the other order would
        // leave a moment in which a large write could end the process.
        std::signal(SIGXFSZ, previousSignal_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*previousSignal_)(int) = SIG_DFL;
};

// Holds the bytes that stand in for the attachment store. Entries and bytes are tied by id alone,
// so a test makes a missing file by adding an entry with a fresh id and registering nothing for
// it.
class OriginalFilesWriteTest : public ::testing::Test {
protected:
    // Entry i is named file-i.pdf and holds "file i", so a test can tell from the contents which
    // entry landed under which name. Each call makes new ids but the same names, and bytes from
    // earlier calls stay registered.
    QList<Entry> planned(int count)
    {
        QList<Entry> entries;
        for (int i = 0; i < count; ++i) {
            const QUuid id = QUuid::createUuid();
            bytes_.insert(id, QByteArray("file ") + QByteArray::number(i));
            entries.append(Entry{id, QStringLiteral("file-%1.pdf").arg(i)});
        }
        return entries;
    }
    // The function captures this, so it reads bytes_ as it is when called and must not outlive the
    // fixture. An unknown id is a successful answer with no value, which the writers count as
    // missing and pass over.
    OriginalFiles::DataProvider provider()
    {
        return [this](const Entry& entry) -> objectstore::StoreResult<std::optional<QByteArray>> {
            const auto found = bytes_.constFind(entry.attachmentID);
            return found == bytes_.constEnd() ? std::nullopt : std::optional<QByteArray>(*found);
        };
    }
    int mode(const QString& path)
    {
        // lstat looks at the path itself, so a symbolic link would not pass for the file it points
        // to. The mask drops the file type bits and leaves the permissions.
        struct stat info;
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        return info.st_mode & 0777;
    }

    QTemporaryDir dir_;
    QHash<QUuid, QByteArray> bytes_;
};

TEST_F(OriginalFilesWriteTest, aFolderGetsEveryFileWithoutReplacingOnes)
{
    const QString folder = dir_.filePath(QStringLiteral("new/export"));
    QList<Entry> entries = planned(3);
    entries.append(Entry{QUuid::createUuid(), QStringLiteral("missing.jpeg")});
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile taken(folder + QStringLiteral("/file-0.pdf"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("already here");
    taken.close();
    // With file-0.pdf and file-0 (2).pdf both taken, the search for a free name has to go past its
    // first alternative: the new file becomes file-0 (3).pdf. The other two entries find their
    // names free.
    QFile alsoTaken(folder + QStringLiteral("/file-0 (2).pdf"));
    ASSERT_TRUE(alsoTaken.open(QIODevice::WriteOnly));
    alsoTaken.close();

    QList<qsizetype> progress;
    const auto written = OriginalFiles::writeFolder(entries, folder, provider(),
                                                    [&](qsizetype done) { progress.append(done); });
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written->files, 3);
    EXPECT_EQ(written->missing, 1);
    // Progress counts files written, not entries visited: four entries give three calls, since the
    // missing one makes none.
    EXPECT_EQ(progress, QList<qsizetype>({1, 2, 3}));
    QFile kept(folder + QStringLiteral("/file-0.pdf"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("already here"));
    QFile moved(folder + QStringLiteral("/file-0 (3).pdf"));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), QByteArray("file 0"));
}

// Exported files and the folders made for them are the person's own, to
// share: their umask decides their mode, as for any file they make.
TEST_F(OriginalFilesWriteTest, filesAndFoldersTakeThePersonsUmask)
{
    // Files start from 0666 and folders from 0777, less the mask's bits: 022 gives 0644 and 0755,
    // 077 gives 0600 and 0700. The masks 077 and 002 rule out a fixed mode that happens to match
    // the common case.
    for (const auto& [mask, file, folder] :
         {std::tuple{022, 0644, 0755}, {077, 0600, 0700}, {002, 0664, 0775}}) {
        SCOPED_TRACE(mask);
        const ScopedUmask masked(mask);
        // Two levels that do not exist yet, so the folder made on the way is checked as well as
        // the last one. The mask appears in the name in decimal, 18 for 022, which keeps the
        // rounds apart.
        const QString fresh = dir_.filePath(QStringLiteral("fresh-%1/sub").arg(mask));
        ASSERT_TRUE(OriginalFiles::writeFolder(planned(1), fresh, provider()).ok());
        EXPECT_EQ(mode(fresh + QStringLiteral("/file-0.pdf")), file);
        EXPECT_EQ(mode(dir_.filePath(QStringLiteral("fresh-%1").arg(mask))), folder);
        EXPECT_EQ(mode(fresh), folder);
        const QString zip = dir_.filePath(QStringLiteral("new-%1.zip").arg(mask));
        ASSERT_TRUE(OriginalFiles::writeZip(planned(1), zip, provider()).ok());
        EXPECT_EQ(mode(zip), file);
    }
}

// A full disk in the middle of a file: the file cut short is removed, the
// whole ones before it stay, and the failure is told. A file size limit
// stands in for the full disk.
TEST_F(OriginalFilesWriteTest, aFileCutShortIsRemovedAndTheFailureTold)
{
    const QString folder = dir_.filePath(QStringLiteral("full"));
    QList<Entry> entries = planned(1);
    const QUuid large = QUuid::createUuid();
    bytes_.insert(large, QByteArray(256 * 1024, 'x'));
    entries.append(Entry{large, QStringLiteral("large.pdf")});
    // The result is declared outside the inner scope so that the limit is gone before the checks
    // run; the starting value is there to be overwritten.
    OriginalFiles::Result result = OriginalFiles::Written{};
    {
        // The first entry's 6 bytes fit under 64 KiB, while the second's 256 KiB run into the
        // limit partway.
        const ScopedFileSizeLimit limit(64 * 1024);
        result = OriginalFiles::writeFolder(entries, folder, provider());
    }
    ASSERT_FALSE(result.ok());
    const auto* disk = std::get_if<core::FileSystemError>(&result.error());
    ASSERT_TRUE(disk);
    // The error names the file that could not be written, not just the folder.
    EXPECT_TRUE(disk->path.endsWith(u"large.pdf"_qs)) << disk->path.toStdString();
    // Hidden files are listed too, so a leftover under a temporary, hidden name would show.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({u"file-0.pdf"_qs}));
}

TEST_F(OriginalFilesWriteTest, aCancelledFolderExportTakesBackWhatItWrote)
{
    const QString folder = dir_.filePath(QStringLiteral("export"));
    int asked = 0;
    // The cancel question is answered no three times and yes from the fourth on, before five files
    // can all be done. The empty braces pass no progress function, which the writer has to accept.
    const auto result =
        OriginalFiles::writeFolder(planned(5), folder, provider(), {}, [&] { return ++asked > 3; });
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(std::holds_alternative<OriginalFiles::Cancelled>(result.error()));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(OriginalFilesWriteTest, aZipHoldsTheFilesStoredAndIsReplacedOnlyWhenWhole)
{
    const QString zip = dir_.filePath(QStringLiteral("Receipts.zip"));
    QFile before(zip);
    ASSERT_TRUE(before.open(QIODevice::WriteOnly));
    before.write("an older export");
    before.close();
    // 0640 is neither what the common mask 022 would give a new file (0644) nor fully private, so
    // finding it again at the end shows that it was taken from the old file.
    ASSERT_EQ(::chmod(QFile::encodeName(zip).constData(), 0640), 0);

    // Cancelled halfway: the older file stays and no temporary one is left.
    int asked = 0;
    const auto cancelled =
        OriginalFiles::writeZip(planned(4), zip, provider(), {}, [&] { return ++asked > 2; });
    ASSERT_FALSE(cancelled.ok());
    EXPECT_TRUE(std::holds_alternative<OriginalFiles::Cancelled>(cancelled.error()));
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList({u"Receipts.zip"_qs}));
    QFile older(zip);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), QByteArray("an older export"));
    older.close();

    // A provider that fails ends it the same way.
    const auto failed = OriginalFiles::writeZip(planned(2), zip, [](const Entry&) {
        // A store error, unlike an answer without a value, ends the export instead of counting as
        // a missing file.
        return objectstore::StoreResult<std::optional<QByteArray>>(objectstore::StoreError{});
    });
    ASSERT_FALSE(failed.ok());
    // "an older export" is 15 bytes long, so the size shows that the old file is still in place.
    EXPECT_EQ(QFileInfo(zip).size(), 15);

    QList<Entry> entries = planned(3);
    entries.append(Entry{QUuid::createUuid(), QStringLiteral("gone.pdf")});
    QList<qsizetype> progress;
    const auto written =
        OriginalFiles::writeZip(entries, zip, provider(), [&](qsizetype done) { progress.append(done); });
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written->files, 3);
    EXPECT_EQ(written->missing, 1);
    EXPECT_EQ(progress, QList<qsizetype>({1, 2, 3}));
    // The file it replaced had these permissions; the new one keeps them.
    EXPECT_EQ(mode(zip), 0640);
    // testzip reads every member and checks its CRC, giving None when all are good. The script
    // then prints each name, its method and its contents, where method 0 means stored without
    // compression.
    const testing::ToolRun read = testing::runPython(QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for i in z.infolist():
        print(i.filename, i.compress_type, z.read(i).decode())
)"),
                                                     {zip});
    EXPECT_EQ(read.exitCode, 0) << read.errors.toStdString();
    EXPECT_EQ(read.output, u"file-0.pdf 0 file 0\nfile-1.pdf 0 file 1\nfile-2.pdf 0 file 2\n"_qs);
    const testing::ToolRun tested =
        testing::runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}, "unzip");
    EXPECT_EQ(tested.exitCode, 0) << tested.output.toStdString();
}

TEST_F(OriginalFilesWriteTest, nothingToExportStillGivesAValidEmptyArchive)
{
    const QString zip = dir_.filePath(QStringLiteral("empty.zip"));
    const QList<Entry> missing{Entry{QUuid::createUuid(), QStringLiteral("gone.pdf")}};
    bool told = false;
    const auto written = OriginalFiles::writeZip(missing, zip, provider(), [&](qsizetype) { told = true; });
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written->missing, 1);
    // Nothing was written, so progress is never reported, though the missing file is still
    // counted.
    EXPECT_FALSE(told);
    // 22 bytes is the fixed size of a ZIP end record without a comment, which is all an empty
    // archive consists of.
    EXPECT_EQ(QFileInfo(zip).size(), 22);
    const testing::ToolRun tested =
        testing::runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}, "unzip");
    // unzip says an empty archive holds nothing to test (exit 1 is its
    // "warning"), and reads it as an archive.
    EXPECT_TRUE(tested.output.contains(u"empty"_qs) || tested.exitCode == 0) << tested.output.toStdString();
    const testing::ToolRun read = testing::runPython(
        QStringLiteral("import sys, zipfile\nprint(len(zipfile.ZipFile(sys.argv[1]).infolist()))"), {zip});
    EXPECT_EQ(read.output.trimmed(), QStringLiteral("0"));
    const QString folder = dir_.filePath(QStringLiteral("none"));
    // The folder is made even when there are no entries to put in it.
    ASSERT_TRUE(OriginalFiles::writeFolder({}, folder, provider()).ok());
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(OriginalFilesWriteTest, moreThanSixtyFiveThousandFilesGoIntoOneZip64Archive)
{
    const QString zip = dir_.filePath(QStringLiteral("many.zip"));
    // 65,535 is the first count that needs Zip64: the classic end record has 16 bits for it, and
    // 0xFFFF there tells the reader to look in the Zip64 record. The script reads the last member,
    // so the directory has to be right to its end.
    const auto written = OriginalFiles::writeZip(planned(65'535), zip, provider());
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written->files, 65'535);
    const testing::ToolRun read = testing::runPython(QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(len(z.infolist()), z.read('file-65534.pdf').decode())
)"),
                                                     {zip});
    EXPECT_EQ(read.output.trimmed(), QStringLiteral("65535 file 65534")) << read.errors.toStdString();
    const testing::ToolRun tested =
        testing::runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}, "unzip");
    EXPECT_EQ(tested.exitCode, 0) << tested.output.toStdString();
}

// The file every export writes (CSV, workbook, report, one original file):
// made beside its destination under a temporary name that fits any name the
// folder takes, with the person's mode, or the mode of the file it replaces.
TEST_F(OriginalFilesWriteTest, anExportFileTakesAnyNameAndKeepsTheModeOfWhatItReplaces)
{
    const ScopedUmask masked(022);
    // 118 Greek letters are 236 bytes: a name any folder takes, which the
    // temporary name must not push past 255 bytes.
    for (const QString& name : {QString(118, u'α') + u".csv"_qs, QString(125, u'α') + u".csv"_qs,
                                QString(250, u'x') + u".csv"_qs}) {
        SCOPED_TRACE(name.toUtf8().size());
        const QString path = dir_.filePath(name);
        EXPECT_FALSE(ExportFile::writeAtomically(path, "a,b\r\n").has_value());
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(mode(path), 0644);
    }
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Hidden | QDir::Files).filter(u".part"_qs), QStringList());

    const QString replaced = dir_.filePath(u"shared.csv"_qs);
    // None of these is the 0644 that the mask gives a new file. 0664 has a group bit the mask
    // would strip, so the mode has to be set explicitly, and 0444 shows that a file closed to
    // writing can still be replaced.
    for (const int kept : {0600, 0664, 0444}) {
        SCOPED_TRACE(kept);
        // Each round starts from a newly made file, so the mode of the round before cannot carry
        // over.
        QFile::remove(replaced);
        ASSERT_FALSE(ExportFile::writeAtomically(replaced, "old").has_value());
        ASSERT_EQ(::chmod(QFile::encodeName(replaced).constData(), kept), 0);
        EXPECT_FALSE(ExportFile::writeAtomically(replaced, "new").has_value());
        EXPECT_EQ(mode(replaced), kept);
        QFile read(replaced);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        EXPECT_EQ(read.readAll(), QByteArray("new"));
    }
}

} // namespace
} // namespace qb::exporting
