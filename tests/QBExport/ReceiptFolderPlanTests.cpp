/*
 * Checks how copies of receipts are kept in a folder: which file actions are planned, how the
 * record of the copies is stored, and which bytes the index has. A plan is worked out from three
 * inputs, the wanted copies, the manifest of recorded ones and a function that tells the state of
 * a path, so a fake disk in memory is enough to test it. The expected action lists are compared
 * whole, order included. The manifest tests use real files in a temporary folder, since replacing
 * and reloading the file is what they check. The index tests compare the output with the text and
 * the writer of the receipt CSV.
 */
#include "QBExport/Csv/CSVWriter.h"
#include "QBExport/Csv/ReceiptCSV.h"
#include "QBExport/Folder/ReceiptFolderIndex.h"
#include "QBExport/Folder/ReceiptFolderManifest.h"
#include "QBExport/Folder/ReceiptFolderManifestSaver.h"
#include "QBExport/Folder/ReceiptFolderPlan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "QtPrinting.h"

namespace qb::exporting {
namespace {

using namespace ReceiptFolder;
using foundation::Date;

// A disk as the plan sees it: paths with their size, date and hash.
struct FakeDisk {
    // An empty sha still reaches the plan as a hash that is present but blank, not as a missing
    // one.
    struct File {
        qint64 size;
        double modified;
        QString sha;
    };
    // Keys are looked up with exact letter case, as on a case-sensitive disk. A clash between
    // x.pdf and X.pdf therefore has to be found by the code under test.
    QMap<QString, File> files;
    // Counts the hashes asked for. It is mutable because the state function is made from a const
    // disk.
    mutable int hashed = 0;

    // The returned function holds a pointer to this disk, so the disk must outlive it. Hashing is
    // a further function inside the state: it is counted when the plan calls it, not when a path
    // is merely looked up.
    StateFunction state() const
    {
        return [this](const QString& path) -> std::optional<FileState> {
            const auto it = files.find(path);
            if (it == files.end())
                return std::nullopt;
            const QString sha = it->sha;
            return FileState{it->size, Date(it->modified), [this, sha] {
                                 ++hashed;
                                 return std::optional<QString>(sha);
                             }};
        };
    }
};

const QUuid a = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-00000000000A"));
const QUuid b = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-00000000000B"));

// The default size and date are those most tests give their files on the fake disk, so an entry
// counts as unchanged unless a test alters one side.
Manifest::Entry entry(const char* path, qint64 size = 10, double modified = 100.0)
{
    return Manifest::Entry{QString::fromUtf8(path), size, Date(modified), {}};
}

// The default hash is the one a test gives to a file that may be adopted. Passing nullopt stands
// for a receipt whose hash is not known.
Wanted want(const QUuid& id, const char* path, std::optional<QString> sha = QStringLiteral("aa"))
{
    return Wanted{id, QString::fromUtf8(path), std::nullopt, std::move(sha)};
}

TEST(ReceiptFolderPlan, UnchangedMeansSameSizeAndDateWithinOneSecond)
{
    // The size must match exactly and the dates must differ by less than one second: 100.999
    // against 100.0 is still the same copy, 101.0 is not. The limit holds in both directions.
    struct Case {
        qint64 size;
        double modified;
        bool unchanged;
    } cases[] = {{10, 100.0, true},  {10, 100.999, true}, {10, 99.001, true},
                 {10, 101.0, false}, {10, 99.0, false},   {11, 100.0, false}};
    for (const Case& c : cases) {
        // The state has no hash function, so size and date have to settle the question.
        const FileState state{c.size, Date(c.modified), {}};
        EXPECT_EQ(isUnchanged(entry("2025/x.pdf"), state), c.unchanged) << c.size << " " << c.modified;
    }
    EXPECT_FALSE(isUnchanged(entry("2025/x.pdf"), std::nullopt));
}

TEST(ReceiptFolderPlan, EmptyManifestWritesOrAdoptsByHash)
{
    FakeDisk disk;
    EXPECT_TRUE(plan({}, Manifest(QStringLiteral("/f")), disk.state()).empty());

    // All three wanted names are occupied by files the manifest does not know. The one with the
    // same hash is adopted, the one with another hash is left alone and the copy gets a number.
    // The third file has the usual hash too, but the receipt has none to compare it with, so it is
    // treated as foreign.
    disk.files.insert(QStringLiteral("2025/same.pdf"), {10, 1.0, QStringLiteral("aa")});
    disk.files.insert(QStringLiteral("2025/other.pdf"), {10, 1.0, QStringLiteral("zz")});
    disk.files.insert(QStringLiteral("2025/nohash.pdf"), {10, 1.0, QStringLiteral("aa")});
    const auto actions = plan({want(a, "2025/same.pdf"), want(b, "2025/other.pdf"),
                               want(QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-00000000000C")),
                                    "2025/nohash.pdf", std::nullopt)},
                              Manifest(QStringLiteral("/f")), disk.state());
    const QUuid c = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-00000000000C"));
    // Sorted by path: nohash, other, same.
    EXPECT_EQ(actions, (std::vector<Action>{Action::write(c, QStringLiteral("2025/nohash (2).pdf")),
                                            Action::write(b, QStringLiteral("2025/other (2).pdf")),
                                            Action::adopt(a, QStringLiteral("2025/same.pdf"))}));
}

TEST(ReceiptFolderPlan, RenamedMerchantMovesTheUnchangedCopy)
{
    FakeDisk disk;
    disk.files.insert(QStringLiteral("2025/old.pdf"), {10, 100.0, {}});
    Manifest manifest(QStringLiteral("/f"));
    manifest.files.insert(a, entry("2025/old.pdf"));
    // The file still has the recorded size and date, so it is moved and not written anew.
    EXPECT_EQ(plan({want(a, "2025/new.pdf")}, manifest, disk.state()),
              (std::vector<Action>{
                  Action::move(a, QStringLiteral("2025/old.pdf"), QStringLiteral("2025/new.pdf"))}));
    // In place, nothing to do, and nothing is hashed for a known copy.
    EXPECT_TRUE(plan({want(a, "2025/OLD.pdf")}, manifest, disk.state()).empty());
    // The second plan asked for OLD.pdf where old.pdf is recorded: a difference in letter case
    // alone causes no move. In both plans size and date were enough to know the copy.
    EXPECT_EQ(disk.hashed, 0);
}

TEST(ReceiptFolderPlan, EditedCopyIsForgottenAndANumberedCopyWritten)
{
    FakeDisk disk;
    disk.files.insert(QStringLiteral("2025/x.pdf"), {10, 101.0, {}}); // exactly 1 s off: changed
    Manifest manifest(QStringLiteral("/f"));
    manifest.files.insert(a, entry("2025/x.pdf"));
    // The edited file keeps its name and no action touches it; the folder gets a fresh copy beside
    // it. Both actions bear the same id, so their order matters: the old record goes before the
    // new copy comes.
    EXPECT_EQ(plan({want(a, "2025/x.pdf")}, manifest, disk.state()),
              (std::vector<Action>{Action::forget(a), Action::write(a, QStringLiteral("2025/x (2).pdf"))}));

    // A deleted copy is written again with no forget first.
    disk.files.clear();
    // The manifest still has its entry, but no file holds the name, so the copy returns to the
    // plain path without a number.
    EXPECT_EQ(plan({want(a, "2025/x.pdf")}, manifest, disk.state()),
              (std::vector<Action>{Action::write(a, QStringLiteral("2025/x.pdf"))}));
}

TEST(ReceiptFolderPlan, NumberedCopyStaysWhileThePlainNameIsOccupiedThenMoves)
{
    FakeDisk disk;
    // This file is not in the manifest and its hash differs from the wanted one, so it can be
    // neither moved nor adopted. The recorded copy at x (2).pdf counts as in place while it blocks
    // the plain name; otherwise each run could look for a new name.
    disk.files.insert(QStringLiteral("2025/x.pdf"), {5, 1.0, QStringLiteral("theirs")});
    disk.files.insert(QStringLiteral("2025/x (2).pdf"), {10, 100.0, {}});
    Manifest manifest(QStringLiteral("/f"));
    manifest.files.insert(a, entry("2025/x (2).pdf"));
    EXPECT_TRUE(plan({want(a, "2025/x.pdf")}, manifest, disk.state()).empty());
    disk.files.remove(QStringLiteral("2025/x.pdf"));
    EXPECT_EQ(plan({want(a, "2025/x.pdf")}, manifest, disk.state()),
              (std::vector<Action>{
                  Action::move(a, QStringLiteral("2025/x (2).pdf"), QStringLiteral("2025/x.pdf"))}));
}

TEST(ReceiptFolderPlan, PathsOfCopiesNoLongerWantedStayTaken)
{
    FakeDisk disk;
    disk.files.insert(QStringLiteral("2025/x.pdf"), {10, 100.0, {}});
    Manifest manifest(QStringLiteral("/f"));
    manifest.files.insert(b, entry("2025/x.pdf")); // b's receipt deleted, not for good
    // The disk answers that X.pdf does not exist, since its lookup minds letter case. The name is
    // taken because the manifest records x.pdf for b, and recorded paths are compared without
    // regard to case. As b is not marked purged, its copy is not removed either.
    EXPECT_EQ(plan({want(a, "2025/X.pdf")}, manifest, disk.state()),
              (std::vector<Action>{Action::write(a, QStringLiteral("2025/X (2).pdf"))}));
}

TEST(ReceiptFolderPlan, PurgedUnchangedCopiesAreRemovedAndChangedOnesKept)
{
    FakeDisk disk;
    disk.files.insert(QStringLiteral("2025/a.pdf"), {10, 100.0, {}});
    // The size is 99 where the manifest says 10, so this copy was changed and must survive the
    // purge.
    disk.files.insert(QStringLiteral("2025/b.pdf"), {99, 100.0, {}});
    Manifest manifest(QStringLiteral("/f"));
    manifest.files.insert(a, entry("2025/a.pdf"));
    manifest.files.insert(b, entry("2025/b.pdf"));
    manifest.purged = {a, b};
    EXPECT_EQ(plan({}, manifest, disk.state()),
              (std::vector<Action>{Action::remove(a, QStringLiteral("2025/a.pdf"))}));
    // Still wanted: no remove.
    EXPECT_TRUE(plan({want(a, "2025/a.pdf")}, manifest, disk.state()).empty());
}

TEST(ReceiptFolderPlan, FreePathAndNumberedVariants)
{
    FakeDisk disk;
    disk.files.insert(QStringLiteral("2025/A.pdf"), {1, 1.0, {}});
    disk.files.insert(QStringLiteral("2025/A (2).pdf"), {1, 1.0, {}});
    // Numbers start at 2 and go up to the first free one: A.pdf and A (2).pdf are on the disk, so
    // 3 is next.
    EXPECT_EQ(freePath(QStringLiteral("2025/A.pdf"), {}, disk.state()), QStringLiteral("2025/A (3).pdf"));
    // The set holds paths the plan has already given out, here in lower case. It blocks A (3).pdf
    // all the same, which leads to 4.
    EXPECT_EQ(freePath(QStringLiteral("2025/A.pdf"), {QStringLiteral("2025/a (3).pdf")}, disk.state()),
              QStringLiteral("2025/A (4).pdf"));
    // Without an extension the number goes at the end of the name.
    EXPECT_EQ(freePath(QStringLiteral("2025/B"), {QStringLiteral("2025/b")}, disk.state()),
              QStringLiteral("2025/B (2)"));
    // Anything at a name, a folder too, when the writer says so.
    const OccupiedFunction folderThere = [](const QString& p) { return p == u"Receipts.csv"; };
    // The disk knows no file of this name, so the extra function alone makes it occupied.
    EXPECT_EQ(freePath(QStringLiteral("Receipts.csv"), {}, disk.state(), folderThere),
              QStringLiteral("Receipts (2).csv"));

    // A variant has the same folder and extension and the same name followed by a space and digits
    // in brackets; letter case does not count. Letters or nothing in the brackets, or a space
    // after them, make it another name, and the wanted path is no variant of itself.
    struct Case {
        const char* current;
        const char* wanted;
        bool variant;
    } cases[] = {{"2025/x (2).pdf", "2025/x.pdf", true},   {"2025/X (12).PDF", "2025/x.pdf", true},
                 {"2025/x (a).pdf", "2025/x.pdf", false},  {"2024/x (2).pdf", "2025/x.pdf", false},
                 {"2025/x ().pdf", "2025/x.pdf", false},   {"2025/x (2).jpeg", "2025/x.pdf", false},
                 {"2025/x (2) .pdf", "2025/x.pdf", false}, {"2025/x.pdf", "2025/x.pdf", false}};
    for (const Case& c : cases)
        EXPECT_EQ(isNumberedVariant(QString::fromUtf8(c.current), QString::fromUtf8(c.wanted)), c.variant)
            << c.current;
}

TEST(ReceiptFolderManifest, ReadsDefaultsAndRefusesIncompleteEntries)
{
    // Missing keys take their defaults, so an empty object is a valid manifest.
    const auto empty = Manifest::decoded("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, Manifest());
    EXPECT_FALSE(Manifest::decoded("[]"));
    EXPECT_FALSE(Manifest::decoded("not json"));
    // The entry has nothing but a path and a size. The whole text is refused; the entry is not
    // skipped, which would lose the record of a copy unnoticed.
    EXPECT_FALSE(
        Manifest::decoded(R"({"files":{"00000000-0000-4000-8000-00000000000A":{"path":"x","size":1}}})"));
    // A key with a value of the wrong type is refused as well and does not fall back to its
    // default.
    EXPECT_FALSE(Manifest::decoded(R"({"purged":"x"})"));
    EXPECT_FALSE(Manifest::decoded(R"({"folder":3})"));

    Manifest manifest(QStringLiteral("/home/p/Copies"));
    // The date has 15 significant digits. It must come back exactly, or the comparison after
    // decoding fails.
    manifest.files.insert(
        a, Manifest::Entry{QStringLiteral("2025/x.pdf"), 12, Date(756000000.123456), QStringLiteral("ab")});
    const QByteArray bytes = manifest.encoded();
    // The exact form matters, not just the content: empty sets are written out, an unset index is
    // left out, slashes are escaped and there are no blanks.
    EXPECT_TRUE(bytes.contains(R"("purged":[])")) << bytes.constData();
    EXPECT_TRUE(bytes.contains(R"("edited":[])"));
    EXPECT_FALSE(bytes.contains("\"index\""));
    EXPECT_TRUE(bytes.contains(R"(\/home\/p\/Copies)"));
    EXPECT_FALSE(bytes.contains(' '));
    EXPECT_EQ(Manifest::decoded(bytes), manifest);

    manifest.index = entry("Receipts.csv");
    manifest.purged = {a};
    manifest.edited = {a};
    EXPECT_EQ(Manifest::decoded(manifest.encoded()), manifest);
}

// The saver may reuse what it encoded before, but its bytes must equal those of a full encoding
// after each step. The steps run one after the other on the same manifest, so each builds on the
// result of the last and their order cannot be changed freely.
TEST(ReceiptFolderManifest, ASaverWritesWhatTheManifestEncodesAsItChanges)
{
    QTemporaryDir dir;
    // The subfolder does not exist yet, so the first save has to create it.
    const QString path = dir.filePath(QStringLiteral("Quillbin3/ReceiptFolder.json"));
    // The number fills the first eight hex digits and the rest is fixed, so identifiers sort as
    // their numbers do: 250 gives 000000fa. This lets the steps choose where an entry lands among
    // the others.
    const auto id = [](int n) {
        return QUuid::fromString(QStringLiteral("%1-0000-4000-8000-000000000000").arg(n, 8, 16, QChar(u'0')));
    };
    Manifest manifest(QStringLiteral("/home/p/Copies"));
    // Loaded with entries, as a later run's manifest is.
    for (const int n : {0x0a, 0x0b, 0xa0})
        manifest.files.insert(id(n), entry(qPrintable(QStringLiteral("2024/%1.pdf").arg(n)), n));

    struct Step {
        const char* what;
        std::function<void()> change;
        // The identifiers the step changed, as the writer tells them.
        QSet<QUuid> touched;
    };
    const std::vector<Step> steps = {
        {"as loaded", [] {}, {}},
        {"entries added out of order",
         [&] {
             // Loaded are 0x0a, 0x0b and 0xa0. The new ones fall before them (1, 3, 7), between
             // them (0x0c, 16) and after them (250), and are inserted in no order.
             for (const int n : {7, 3, 250, 1, 16, 0x0c})
                 manifest.files.insert(id(n), entry(qPrintable(QStringLiteral("2025/%1.pdf").arg(n)), n));
         },
         {id(7), id(3), id(250), id(1), id(16), id(0x0c)}},
        {"an entry moved and one re-dated",
         [&] {
             // The quotes in the path have to be escaped in the JSON.
             manifest.files[id(3)].path = QStringLiteral("2025/moved \"3\".pdf");
             manifest.files[id(16)].modified = Date(200.25);
             manifest.files[id(16)].sha256 = QStringLiteral("ff");
         },
         {id(3), id(16)}},
        {"entries dropped, one added back and one told but unchanged",
         [&] {
             // Number 1 is the first entry and 0xa0 lies inside the list; 2 then takes the front.
             // Number 7 is told as touched although it stays the same, so the told set may name
             // more than what changed.
             manifest.files.remove(id(1));
             manifest.files.remove(id(0xa0));
             manifest.files.insert(id(2), entry("2024/two.jpeg"));
         },
         {id(1), id(0xa0), id(2), id(7)}},
        {"index and pending sets",
         [&] {
             // These parts are not entries, so the touched set is empty. The saver has to notice
             // them even when it is told that no identifier changed.
             manifest.index = entry("Receipts.csv", 99);
             manifest.purged = {id(7)};
             manifest.edited = {id(2), id(3)};
         },
         {}},
        {"everything dropped",
         [&] {
             manifest.index.reset();
             manifest.purged.clear();
             manifest.edited.clear();
             // keys() returns a list of its own, so removing entries does not disturb the loop.
             for (const QUuid& gone : manifest.files.keys())
                 manifest.files.remove(gone);
         },
         {id(0x0a), id(0x0b), id(7), id(3), id(250), id(16), id(0x0c), id(2)}},
    };
    // Told what changed, or left to find it out: the same bytes.
    for (const bool told : {true, false}) {
        SCOPED_TRACE(told);
        // The last step empties the manifest. It is put back from this copy at the end, so that
        // the second pass starts from the same entries.
        const Manifest start = manifest;
        ManifestSaver saver(path);
        // Passed to save() in the told pass: encoded() has just taken in the step's changes, and
        // nothing has changed since.
        const QSet<QUuid> unchanged;
        bool swapping = false;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.change();
            EXPECT_EQ(saver.encoded(manifest, told ? &step.touched : nullptr), manifest.encoded());
            // Either way of taking the old file's place leaves the new one alone.
            swapping = !swapping;
            ASSERT_TRUE(saver.save(manifest,
                                   swapping ? Manifest::Replacing::swapping : Manifest::Replacing::renaming,
                                   told ? &unchanged : nullptr));
            // No temporary or old file may stay behind, whichever way the new one took its place.
            // Hidden files are listed too, or a leftover with a leading dot would go unseen.
            EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                      QStringList{QStringLiteral("ReceiptFolder.json")});
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), manifest.encoded());
            EXPECT_EQ(Manifest::load(path), manifest);
        }
        manifest = start;
    }
}

TEST(ReceiptFolderManifest, MarksAddOnlyRecordedCopiesAndNeedAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quillbin3/ReceiptFolder.json"));
    // With no manifest file there are no recorded copies to mark, so none is created.
    markEdited({a}, path);
    EXPECT_FALSE(QFile::exists(path));

    Manifest manifest(QStringLiteral("/f"));
    manifest.files.insert(a, entry("2025/a.pdf"));
    ASSERT_TRUE(Manifest::save(manifest, path));
    markEdited({}, path);
    // Only a is recorded in the manifest, so b is dropped from this mark, and the next call adds
    // nothing at all.
    markPurged({a, b}, path);
    markEdited({b}, path);
    const Manifest read = Manifest::load(path);
    EXPECT_EQ(read.purged, QSet<QUuid>{a});
    EXPECT_TRUE(read.edited.isEmpty());

    // An unreadable file is replaced by an empty manifest.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("garbage");
    file.close();
    markPurged({a}, path);
    EXPECT_EQ(Manifest::load(path), Manifest());
    // The size shows that the bytes on the disk were replaced, not merely read as an empty
    // manifest.
    EXPECT_EQ(QFile(path).size(), Manifest().encoded().size());
}

TEST(ReceiptFolderIndex, BytesOfTheIndex)
{
    const QByteArray none = indexData({}, {}, foundation::Calendar::current());
    ASSERT_TRUE(none.startsWith("\xEF\xBB\xBF"));
    const QString header = QString::fromUtf8(none.mid(3));
    EXPECT_TRUE(header.endsWith(u"Paid On,Files\r\n")) << header.toStdString();
    // 33 receipt columns and the Files column make 34 titles, hence 33 commas.
    EXPECT_EQ(header.count(u','), 33);
    EXPECT_EQ(header.count(u"\r\n"), 1);

    ExportReceipt one;
    one.id = a;
    one.createdAt = Date::fromUnixSeconds(1735732800); // 2025-01-01 12:00 UTC
    one.merchantName = QStringLiteral("=Shop");
    one.billPeriod = QStringLiteral("=2025");
    one.total = testsupport::dec("12.5");
    one.currencyCode = QStringLiteral("USD");
    one.notes = QStringLiteral("a, \"b\"");
    one.tags = {QStringLiteral("x;y")};
    // The second receipt differs in its id alone and gets no paths below, which leaves its Files
    // cell empty.
    ExportReceipt two = one;
    two.id = b;
    const QString text = QString::fromUtf8(
        indexData({one, two}, {{a, {QStringLiteral("2025/x.pdf"), QStringLiteral("2025/x-2.pdf")}}},
                  foundation::Calendar::current()));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4); // header, two rows, the empty text after the last line end
    // The empty second cell is the purchase date, which is unset; the creation date does not fill
    // it.
    EXPECT_TRUE(lines[1].startsWith(u"00000000-0000-4000-8000-00000000000A,,'=Shop,"))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(u",12.50,USD,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(u"\"a, \"\"b\"\"\"")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(u"x\\;y")) << lines[1].toStdString();
    // The bill period carries the formula guard too, as in every receipt CSV.
    EXPECT_TRUE(lines[1].contains(u",'=2025,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(u",2025/x.pdf; 2025/x-2.pdf")) << lines[1].toStdString();
    // The comma before the empty Files cell is still written, so each row has as many cells as the
    // header.
    EXPECT_TRUE(lines[2].endsWith(u",")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].isEmpty());
}

// A large index is written in parts at once; its bytes are those of its
// lines written one after the other, in the rows' order.
TEST(ReceiptFolderIndex, ALargeIndexIsTheLinesInOrder)
{
    const foundation::Calendar calendar = foundation::Calendar::current();
    QList<ExportReceipt> rows;
    QHash<QUuid, QStringList> paths;
    QList<QStringList> lines{ReceiptCSV::header({}) << QStringLiteral("Files")};
    for (int i = 0; i < 4321; ++i) {
        ExportReceipt row;
        row.id = QUuid::createUuid();
        // Creation dates go forward by an hour and purchase dates back by a day, so neighbouring
        // rows differ in more than their ids and a swapped or repeated row shows.
        row.createdAt = Date::fromUnixSeconds(1735732800 + i * 3600);
        row.purchaseDate = Date::fromUnixSeconds(1735732800 - i * 86400);
        // The accent takes two bytes in UTF-8, and the comma and quotes force quoting, so a part's
        // length in bytes is not its length in characters.
        row.merchantName = QStringLiteral("Caf\u00e9 %1, \"Nord\"").arg(i);
        // The temporary string lives until the end of this statement, so the pointer is valid
        // during the call.
        row.total = testsupport::dec(QStringLiteral("%1.5").arg(i).toStdString().c_str());
        row.currencyCode = i % 7 == 0 ? QStringLiteral("JPY") : QStringLiteral("EUR");
        rows.append(row);
        // Rows 0, 3, 6 and so on have no paths and test the empty last cell between filled ones.
        if (i % 3 != 0)
            paths.insert(row.id, {QStringLiteral("2025/%1.pdf").arg(i)});
        lines.append(ReceiptCSV::row(row, {}, calendar, false)
                     << paths.value(row.id).join(QStringLiteral("; ")));
    }
    // The expected bytes come from the plain writer in a single call, so a mark, header or line
    // end repeated where two parts meet would make them differ.
    EXPECT_EQ(indexData(rows, paths, calendar), CSVWriter::data(lines, u','));
}

} // namespace
} // namespace qb::exporting
