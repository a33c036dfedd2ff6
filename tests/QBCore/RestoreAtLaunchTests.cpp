/*
 * Runs real restores of a library from a backup on disk, stops or fails them at one numbered step
 * after another, and checks what the next opening makes of the result. A scene is a fresh copy of
 * a template holding an old library and a backup of a new one; request() asks for the restore,
 * finish() carries it out and launch() does recovery first, as an opening does. Faults are
 * installed by step number, and a logged run beforehand tells which numbers exist. describe()
 * turns a library folder into one line of text, and expectWholeAndNothingLost() compares those
 * lines for the library in place and the copies kept. The fixtures run once for the main library's
 * folder and once for a library file's package.
 */
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Storage/LibraryBackup.h"
#include "QBCore/Storage/PendingRestore.h"
#include "QBCore/Storage/RestoreAtLaunch.h"

#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "CoreApplication.h"
#include "DecimalText.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "StoreAssertions.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qb::core::LibraryBackup {
namespace {

using foundation::Date;
using objectstore::FetchDescriptor;
using objectstore::ModelContainer;
using objectstore::ModelContext;
using testing::AnyOf;
using testing::Contains;
using testing::Each;
using namespace std::chrono_literals;

// --- Libraries on disk -------------------------------------------------------

// Bytes well above the store's 32 KB limit, so that they are kept in a file
// of ".Library_SUPPORT/_EXTERNAL_DATA", and different for every name.
QByteArray payload(const QString& name)
{
    constexpr qsizetype size = 40 * 1024;
    const QByteArray seed = name.toUtf8();
    QByteArray bytes;
    // A round appends the name and the length reached so far: "A" gives "A0", then "A2", then
    // "A4". The digits also make the loop end for an empty name, which adds nothing by itself. The
    // last round may overshoot, hence the truncation to exactly 40960 bytes.
    while (bytes.size() < size)
        bytes += seed + QByteArray::number(bytes.size());
    bytes.truncate(size);
    return bytes;
}

// A failed ASSERT_ returns from this helper only. The caller carries on with the test already
// marked as failed, and the same goes for the other void helpers below.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// An unreadable file answers "(missing)" and not an empty array, so that a lost file and an
// emptied one look different in a comparison.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A closed library in `folder`: one receipt per merchant, each with an
// attached file and a thumbnail kept outside the store, and a file in
// "Originals".
void makeLibrary(const QString& folder, const QStringList& merchants, const QString& original)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    auto container = ModelContainer::open(folder + QStringLiteral("/Library.store"), SchemaV4::schema());
    ASSERT_TRUE(container.ok()) << container.error().description().toStdString();
    {
        // The context has a block of its own, so that it is gone before the container, which lives
        // until the function returns.
        ModelContext context(**container);
        for (const QString& merchant : merchants) {
            auto receipt = Receipt::make(testsupport::dec("12.50"), QStringLiteral("USD"));
            receipt->setMerchantName(merchant);
            context.insert(receipt);
            auto attachment =
                ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"), merchant + QStringLiteral(".pdf"));
            // The thumbnail's bytes come from a name of its own, so describe() can notice the two
            // being mixed up. Each receipt thus has two different external files, which is where
            // the counts of 2 for one merchant and 4 for two come from in the tests.
            attachment->setThumbnail(payload(merchant + QStringLiteral(" thumbnail")));
            attachment->setBlob(AttachmentBlob::make(payload(merchant)));
            receipt->setAttachments({attachment});
        }
        ASSERT_TRUE(testsupport::succeeded(context.save()));
    }
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Originals")));
    // The file holds its own name as text, so a test can check its content without keeping the
    // bytes anywhere.
    writeFile(folder + QStringLiteral("/Originals/") + original, original.toUtf8());
}

// What a library folder holds, as a person would find it on opening it:
// "no library", the verification's complaint, or the merchants of its
// receipts (each marked when its file or thumbnail is wrong) and the files
// of its "Originals". Opens the store as the application does.
std::string describe(const QString& folder)
{
    // Asked before verify(), so that an absent library gets an answer of its own and does not read
    // as a damaged one.
    if (!QFileInfo::exists(folder + QStringLiteral("/Library.store")))
        return "no library";
    const StorageResult<Counts> verified = verify(folder);
    if (!verified)
        return "fails verification: " + verified.error().description().toStdString();
    auto container = ModelContainer::open(folder + QStringLiteral("/Library.store"), SchemaV4::schema());
    if (!container)
        return "does not open: " + container.error().description().toStdString();
    std::vector<std::string> receipts;
    {
        ModelContext context(**container);
        const auto fetched = context.fetch<Receipt>(FetchDescriptor::of<Receipt>());
        if (!fetched)
            return "does not read: " + fetched.error().description().toStdString();
        for (const auto& receipt : *fetched) {
            const QString merchant = receipt->merchantName().value_or(QString());
            std::string text = merchant.toStdString();
            for (const auto& attachment : receipt->attachments()) {
                // The expected bytes are worked out again from the merchant's name, so a file that
                // belongs to another receipt counts as wrong just like a missing one.
                if (!attachment->blob() || attachment->blob()->data() != payload(merchant))
                    text += "!file";
                if (attachment->thumbnail() != payload(merchant + QStringLiteral(" thumbnail")))
                    text += "!thumbnail";
            }
            receipts.push_back(text);
        }
    }
    // The fetch asks for no order, so the names are sorted to make the text comparable: "Old
    // Grocer" and "Old Garage" come out as "Old Garage,Old Grocer" whichever was read first.
    std::sort(receipts.begin(), receipts.end());
    std::string text;
    for (const std::string& receipt : receipts)
        text += (text.empty() ? "" : ",") + receipt;
    const QStringList originals =
        QDir(folder + QStringLiteral("/Originals")).entryList(QDir::Files, QDir::Name);
    return text + " | " + originals.join(u',').toStdString();
}

void copyTree(const QString& from, const QString& to)
{
    ASSERT_TRUE(QDir().mkpath(to));
    // Hidden entries have to be asked for, or ".Library_SUPPORT" with the attachment files would
    // be left behind. A folder is listed before what it contains, so the target folder exists by
    // the time its files are copied. QFile::copy() does not overwrite, so the files must not be in
    // the target yet.
    QDirIterator entries(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(path);
        if (entries.fileInfo().isDir())
            ASSERT_TRUE(QDir().mkpath(target));
        else
            ASSERT_TRUE(QFile::copy(path, target)) << path.toStdString();
    }
}

void moveOnDisk(const QString& from, const QString& to)
{
    ASSERT_TRUE(QDir().rename(from, to)) << from.toStdString() << " -> " << to.toStdString();
}

const char* stepName(RestoreStep step)
{
    // There is no default label, which lets the compiler warn when a new step has no name here.
    // The names appear only in traces and logs; nothing is decided by them.
    switch (step) {
    case RestoreStep::backupBeforeRestore:
        return "backupBeforeRestore";
    case RestoreStep::createStaging:
        return "createStaging";
    case RestoreStep::copyStore:
        return "copyStore";
    case RestoreStep::copyFolder:
        return "copyFolder";
    case RestoreStep::verifyStaging:
        return "verifyStaging";
    case RestoreStep::claimRequest:
        return "claimRequest";
    case RestoreStep::createReplaced:
        return "createReplaced";
    case RestoreStep::moveAside:
        return "moveAside";
    case RestoreStep::markMovedAside:
        return "markMovedAside";
    case RestoreStep::putInPlace:
        return "putInPlace";
    case RestoreStep::removePlaced:
        return "removePlaced";
    case RestoreStep::unmarkMovedAside:
        return "unmarkMovedAside";
    case RestoreStep::moveBack:
        return "moveBack";
    case RestoreStep::removeStaging:
        return "removeStaging";
    case RestoreStep::createBackupsFolder:
        return "createBackupsFolder";
    case RestoreStep::keepReplaced:
        return "keepReplaced";
    case RestoreStep::markRemoving:
        return "markRemoving";
    case RestoreStep::removeReplaced:
        return "removeReplaced";
    case RestoreStep::removePartial:
        return "removePartial";
    case RestoreStep::dropRequest:
        return "dropRequest";
    }
    return "?";
}

// The step decides the expected outcome in outcomeOfFailing(); the text, with the item the step
// worked on, is for messages.
struct LoggedStep {
    RestoreStep step;
    std::string text;
};

// Faults by the number of the step (counted from 0 across everything run
// while they are installed); every step is logged.
RestoreFaults faultsAt(std::map<int, StepFault> faults, std::vector<LoggedStep>* log = nullptr)
{
    // The function object captures by value and may be copied, so the count sits behind a shared
    // pointer and goes on across copies. The log is captured as a plain pointer and must outlive
    // the installed faults.
    auto counter = std::make_shared<int>(0);
    RestoreFaults result;
    result.atStep = [=](RestoreStep step, QStringView item) {
        // The step is counted and logged before its fault is looked up, so a step that is made to
        // fail or stop still appears in the log, under the number that selected it.
        const int index = (*counter)++;
        if (log)
            log->push_back({step, std::string(stepName(step)) + (item.isEmpty() ? "" : " ") +
                                      item.toString().toStdString()});
        const auto found = faults.find(index);
        return found == faults.end() ? StepFault::none : found->second;
    };
    return result;
}

std::string trace(const std::vector<LoggedStep>& steps, int index, const char* what)
{
    // An index beyond the log is allowed and prints "?": with three steps logged, index 5 gives
    // "failed at step 5 (?)".
    return std::string(what) + " at step " + std::to_string(index) + " (" +
           (index < int(steps.size()) ? steps[std::size_t(index)].text : "?") + ")";
}

// --- The scene: a library with two receipts and a backup of another ----------

enum class Mechanics { mainLibrary, libraryFile };

// These are exactly the texts describe() gives for the two libraries, merchants sorted. They have
// to change together with the merchants and file names that SetUp() passes to makeLibrary().
const std::string oldLibrary = "Old Garage,Old Grocer | old-scan.txt";
const std::string newLibrary = "New Bakery | new-scan.txt";

// The library (the main library's folder, or a library file's package)
// holds `oldLibrary`; a manual backup in the main backups folder holds
// `newLibrary`. Each scene is a fresh copy of one made once per test.
class RestoreAtLaunchTest : public testing::TestWithParam<Mechanics> {
protected:
    // Builds the template only. The tests work on scenes copied from it, because making the
    // libraries and the backup anew for each of the many interrupted runs would repeat the whole
    // store setup.
    void SetUp() override
    {
        ASSERT_TRUE(template_.isValid());
        const QString root = template_.path();
        makeLibrary(root + u'/' + targetName(), {QStringLiteral("Old Grocer"), QStringLiteral("Old Garage")},
                    QStringLiteral("old-scan.txt"));
        // Two files in the package that are not part of the library. A restore swaps the items
        // around them and must leave both as they are, which packageExtras() checks.
        if (!isMain()) {
            writeFile(root + u'/' + targetName() + QStringLiteral("/Info.plist"), "<plist>Household</plist>");
            writeFile(root + u'/' + targetName() + QStringLiteral("/notes.txt"), "kept as it is");
        }
        const QString source = root + QStringLiteral("/source");
        makeLibrary(source, {QStringLiteral("New Bakery")}, QStringLiteral("new-scan.txt"));
        StorageResult<Backup> backup =
            createBackup(source, root + QStringLiteral("/Quillbin3/Backups"), Kind::manual, Date(759990000));
        ASSERT_TRUE(backup.ok()) << backup.error().description().toStdString();
        // Kept relative to the template's root, because the backup is used from scenes, whose root
        // is a different temporary folder each time. backup() joins it to the current root.
        backupName_ = QDir(root).relativeFilePath(backup->path);
        // With its source gone, the backup has to stand on its own, and no test can find the new
        // library anywhere but in it.
        ASSERT_TRUE(QDir(source).removeRecursively());
        newScene();
    }

    // Throws the last scene away and starts from the template again.
    void newScene()
    {
        scene_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(scene_->isValid());
        copyTree(template_.path(), scene_->path());
    }

    bool isMain() const { return GetParam() == Mechanics::mainLibrary; }
    QString targetName() const
    {
        return isMain() ? QStringLiteral("Quillbin3/Library") : QStringLiteral("Household.tallyworth");
    }
    // This path and those built on it follow the current scene. One stored before newScene()
    // points into a folder that has been removed.
    QString root() const { return scene_->path(); }
    QString support() const { return root() + QStringLiteral("/Quillbin3"); }
    QString mainBackups() const { return support() + QStringLiteral("/Backups"); }
    // The library folder or the package.
    QString target() const { return root() + u'/' + targetName(); }
    QString backups() const
    {
        // A library file's backups folder depends on its ID, which is made once per test, so that
        // all openings in a test look in the same folder.
        return isMain() ? mainBackups() : backupsFolderOfLibraryFile(libraryID_, mainBackups());
    }
    QString backup() const { return root() + u'/' + backupName_; }
    // Where the staged and replaced folders of a restore go.
    QString stagingPlace() const { return isMain() ? support() : target(); }

    StorageStatus request(Date at)
    {
        // The request names the test's own process, which is of course still running. finish()
        // must not take it for an earlier process to wait for; the test with the sleeping process
        // covers that case.
        const auto self = static_cast<qint32>(::getpid());
        return isMain() ? requestRestore(backup(), target(), self, at)
                        : requestRestoreOfLibraryFile(backup(), target(), self, at);
    }
    std::optional<PendingRestore> pending() const
    {
        return isMain() ? pendingRestore(target()) : pendingRestoreOfLibraryFile(target());
    }
    StorageResult<std::optional<Backup>> finish(Date now)
    {
        return isMain() ? finishPendingRestore(target(), backups(), now)
                        : finishPendingRestoreOfLibraryFile(target(), backups(), now);
    }
    void recover(Date now)
    {
        if (isMain())
            recoverInterruptedRestore(target(), backups(), now);
        else
            recoverInterruptedRestoreOfLibraryFile(target(), backups(), now);
    }
    // What the next opening of the library does, in order.
    StorageResult<std::optional<Backup>> launch(Date now)
    {
        // Recovery goes first, so that finish() meets folders that have been settled. Tests that
        // want the restore alone, with its steps counted from 0, call finish() directly.
        recover(now);
        return finish(now);
    }

    // Hidden leftovers of a restore: staged, replaced and half-removed
    // folders, a request used up by the swap, and unfinished backups in the
    // library's backups folder.
    QStringList leftovers() const
    {
        // The names looked for begin with a dot, so without the Hidden flag this list would be
        // empty and the checks on it would pass for nothing.
        const auto hidden = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        QStringList found;
        for (const QString& name : QDir(stagingPlace()).entryList(hidden)) {
            if (name.startsWith(u".restore-") || name.startsWith(u".replaced-") ||
                name.startsWith(u".removing-"))
                found.push_back(name);
        }
        for (const QString& name : QDir(backups()).entryList(hidden)) {
            if (name.endsWith(u".partial"))
                found.push_back(name);
        }
        // The main library's request travels in the staged copy, so the swap carries it into the
        // library folder. Found there, it means that the cleaning up after the swap was not
        // completed.
        if (isMain() && QFileInfo::exists(target() + QStringLiteral("/RESTORE_PENDING.json")))
            found.push_back(QStringLiteral("Library/RESTORE_PENDING.json"));
        return found;
    }
    QStringList keptLibraries() const
    {
        QStringList kept;
        for (const QString& name : QDir(backups()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            // Looks for the words anywhere in the name, because a second library kept in the same
            // second gets a number after them, as in "... not verified 2".
            if (name.contains(u" Library before restore, not verified"))
                kept.push_back(backups() + u'/' + name);
        }
        return kept;
    }
    QList<Backup> beforeRestoreBackups() const
    {
        QList<Backup> found;
        for (const Backup& backup : listBackups(backups())) {
            if (backup.info.kind == Kind::beforeRestore)
                found.push_back(backup);
        }
        return found;
    }
    // What the library in place and every copy kept of an earlier one hold.
    std::vector<std::string> everyCopy(std::optional<std::string> inPlace = std::nullopt) const
    {
        // The caller may pass the description it already has, which saves opening and verifying
        // the library in place a second time.
        std::vector<std::string> copies{inPlace ? *inPlace : describe(target())};
        for (const Backup& backup : beforeRestoreBackups())
            copies.push_back(describe(backup.path));
        for (const QString& kept : keptLibraries())
            copies.push_back(describe(kept));
        return copies;
    }
    std::string packageExtras() const
    {
        if (isMain())
            return {};
        return readFile(target() + QStringLiteral("/Info.plist")).toStdString() + " / " +
               readFile(target() + QStringLiteral("/notes.txt")).toStdString();
    }

    // What must hold after a later opening, whatever stopped or failed
    // before: a whole library in place (`expected`, or either when empty),
    // the old library still somewhere, the backup untouched, no leftovers.
    void expectWholeAndNothingLost(const std::string& expected = {})
    {
        const std::string inPlace = describe(target());
        // Without an expected text either library will do, for runs in which the point of
        // interruption decides which one ends up in place.
        if (expected.empty())
            EXPECT_THAT((std::vector<std::string>{oldLibrary, newLibrary}), Contains(inPlace));
        else
            EXPECT_EQ(inPlace, expected);
        const std::vector<std::string> copies = everyCopy(inPlace);
        EXPECT_THAT(copies, Contains(oldLibrary));
        // No empty or broken copy is kept.
        EXPECT_THAT(copies, Each(AnyOf(oldLibrary, newLibrary)));
        // The restore was never carried out twice: what a before-restore
        // backup holds is the library as it was before the restore.
        std::vector<std::string> backedUp;
        for (const Backup& backup : beforeRestoreBackups())
            backedUp.push_back(describe(backup.path));
        EXPECT_THAT(backedUp, Each(oldLibrary));
        EXPECT_EQ(leftovers(), QStringList());
        EXPECT_FALSE(pending());
        if (!isMain()) {
            EXPECT_EQ(packageExtras(), "<plist>Household</plist> / kept as it is");
        }
        // The backup restored from is never changed.
        const StorageResult<Counts> backupCounts = verify(backup());
        ASSERT_TRUE(backupCounts.ok());
        // One receipt and two attachment files, its attached file and its thumbnail, as
        // makeLibrary() gave to the single merchant of the backup.
        EXPECT_EQ(*backupCounts, (Counts{1, 2}));
    }

    // The steps of a whole restore under `faults`, from a scene of its own.
    std::vector<LoggedStep> stepsOfRestore(std::map<int, StepFault> faults)
    {
        newScene();
        EXPECT_TRUE(request(requestedAt_).ok());
        std::vector<LoggedStep> log;
        {
            ScopedRestoreFaults installed(faultsAt(std::move(faults), &log));
            (void)finish(firstLaunch_);
        }
        newScene();
        return log;
    }

    QTemporaryDir template_;
    std::unique_ptr<QTemporaryDir> scene_;
    QString backupName_;
    const QUuid libraryID_ = foundation::uuid::make();
    const Date requestedAt_{760001000};
    // The relaunch right after the request, then a later one within the
    // window and one after it.
    const Date firstLaunch_ = requestedAt_.addingSeconds(2);
    const Date freshLaunch_ = requestedAt_.addingSeconds(10);
    // Reckoned from the window itself, so that it stays too late if the length of the window is
    // changed.
    const Date staleLaunch_ = requestedAt_.addingSeconds(restoreWindow + 100);
};

INSTANTIATE_TEST_SUITE_P(Both, RestoreAtLaunchTest,
                         testing::Values(Mechanics::mainLibrary, Mechanics::libraryFile),
                         [](const testing::TestParamInfo<Mechanics>& info) {
                             return info.param == Mechanics::mainLibrary ? "mainLibrary" : "libraryFile";
                         });

BackupError::Case errorCase(const StorageError& error)
{
    // An error that is not about a backup reads as sqlite. No test here expects that case, so such
    // an error fails the comparison instead of dereferencing nothing.
    return error.backup() ? error.backup()->kind : BackupError::Case::sqlite;
}

// --- Carrying out a request ----------------------------------------------------

TEST_P(RestoreAtLaunchTest, withoutARequestNothingChanges)
{
    const auto before =
        QDir(stagingPlace()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    const auto result = launch(firstLaunch_);

    ASSERT_TRUE(result.ok());
    // Success without a backup means that there was nothing to carry out.
    EXPECT_FALSE(*result);
    EXPECT_EQ(QDir(stagingPlace()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    // Opening a library file must not even create its backups folder. The main library's folder
    // exists from the start, as it holds the backup of the scene.
    if (!isMain()) {
        EXPECT_FALSE(QFileInfo::exists(backups()));
    }
    EXPECT_EQ(describe(target()), oldLibrary);
}

TEST_P(RestoreAtLaunchTest, restoreReplacesTheLibraryAndKeepsTheOldOneAsAVerifiedBackup)
{
    ASSERT_TRUE(request(requestedAt_).ok());

    const auto result = launch(firstLaunch_);

    ASSERT_TRUE(result.ok()) << result.error().description().toStdString();
    ASSERT_TRUE(*result);
    const Backup& before = **result;
    EXPECT_EQ(before.info.kind, Kind::beforeRestore);
    // The backup carries the time handed to the opening, not the clock's, which is what lets the
    // tests use fixed dates.
    EXPECT_EQ(before.info.createdAt, firstLaunch_);
    EXPECT_EQ(QFileInfo(before.path).path(), backups());
    const StorageResult<Counts> verified = verify(before.path);
    ASSERT_TRUE(verified.ok());
    // Two receipts with a file and a thumbnail each: 2 and 2 × 2 = 4.
    EXPECT_EQ(verified->receiptCount, 2);
    EXPECT_EQ(verified->attachmentFileCount, 4);
    EXPECT_EQ(beforeRestoreBackups(), QList<Backup>{before});
    EXPECT_EQ(keptLibraries(), QStringList());
    // The restored store is the backup's single file, without the old one's companions.
    EXPECT_FALSE(QFileInfo::exists(target() + QStringLiteral("/Library.store-wal")));
    EXPECT_FALSE(QFileInfo::exists(target() + QStringLiteral("/Library.store-shm")));
    EXPECT_EQ(describe(before.path), oldLibrary);
    expectWholeAndNothingLost(newLibrary);
}

TEST_P(RestoreAtLaunchTest, requestIsCarriedOutOnlyWithinItsWindow)
{
    struct Case {
        const char* name;
        std::optional<double> age; // of the request at the launch; none: undated
        bool carriedOut;
    };
    // Both ends belong to the window: ages from -60 to 600 seconds are carried out, while -61 and
    // 601 have expired. A request slightly in the future is accepted, one without a date never.
    const Case cases[] = {
        {"just made", 0, true},           {"600 seconds old", 600, true},  {"601 seconds old", 601, false},
        {"30 seconds ahead", -30, true},  {"60 seconds ahead", -60, true}, {"61 seconds ahead", -61, false},
        {"undated", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newScene();
        ASSERT_TRUE(request(requestedAt_).ok());
        if (!c.age) {
            ASSERT_TRUE(QFile::remove(isMain() ? support() + QStringLiteral("/RESTORE_PENDING.json")
                                               : pendingRestoreURLOfLibraryFile(target())));
            // Writes the request again by hand with its path and process but no date, which
            // request() cannot produce.
            writeFile(isMain() ? support() + QStringLiteral("/RESTORE_PENDING.json")
                               : pendingRestoreURLOfLibraryFile(target()),
                      "{\"backupPath\":\"" + backup().toUtf8() +
                          "\",\"requestedByProcess\":" + QByteArray::number(::getpid()) + "}");
            // The undated request must still be readable; otherwise the refusal below would come
            // from a broken file and say nothing about the missing date.
            ASSERT_TRUE(pending());
        }

        // The undated request is launched at age 0, a time at which a dated one would be carried
        // out, so only the missing date can explain its refusal.
        const auto result = launch(requestedAt_.addingSeconds(c.age.value_or(0)));

        if (c.carriedOut) {
            ASSERT_TRUE(result.ok()) << result.error().description().toStdString();
            EXPECT_TRUE(*result);
            expectWholeAndNothingLost(newLibrary);
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(errorCase(result.error()), BackupError::Case::restoreExpired);
            expectWholeAndNothingLost(oldLibrary);
            // An expired request is turned down before the library is touched, so no backup of it
            // has been made either.
            EXPECT_EQ(beforeRestoreBackups(), QList<Backup>());
        }
    }
}

TEST_P(RestoreAtLaunchTest, requestOfAProcessStillRunningIsDropped)
{
    testsupport::coreApplication();
    QProcess earlier;
    // The process has to outlast the launch below. If it ended during the wait, the request would
    // no longer come from a running process and the test would prove nothing.
    earlier.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(earlier.waitForStarted());
    const auto id = static_cast<qint32>(earlier.processId());
    ASSERT_TRUE(isMain() ? requestRestore(backup(), target(), id, requestedAt_)
                         : requestRestoreOfLibraryFile(backup(), target(), id, requestedAt_));

    RestoreFaults quick;
    quick.processWait = {3, 0ms};
    // Declared outside the block so that it survives the faults being taken out again. It starts
    // as a success, so the check below fails unless launch() really put an error in its place.
    StorageResult<std::optional<Backup>> result = std::optional<Backup>();
    {
        ScopedRestoreFaults installed(quick);
        result = launch(firstLaunch_);
    }
    // The process is ended and waited for before anything is asserted, since a failing ASSERT_
    // returns at once and would leave it running.
    earlier.kill();
    earlier.waitForFinished();

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(errorCase(result.error()), BackupError::Case::previousAppStillRunning);
    expectWholeAndNothingLost(oldLibrary);
}

TEST_P(RestoreAtLaunchTest, backupThatNoLongerVerifiesIsRefused)
{
    ASSERT_TRUE(request(requestedAt_).ok());
    const QString external = backup() + QStringLiteral("/.Library_SUPPORT/_EXTERNAL_DATA");
    const QStringList files = QDir(external).entryList(QDir::Files);
    // The backup's one receipt has two external files. Removing one leaves a backup that still
    // opens as a folder but no longer matches what it should hold.
    ASSERT_EQ(files.size(), 2);
    ASSERT_TRUE(QFile::remove(external + u'/' + files.first()));

    const auto damaged = launch(firstLaunch_);

    ASSERT_FALSE(damaged.ok());
    EXPECT_EQ(errorCase(damaged.error()), BackupError::Case::missingAttachmentFiles);
    EXPECT_FALSE(pending());
    EXPECT_EQ(describe(target()), oldLibrary);

    // The second half needs an undamaged scene, because here the whole backup folder disappears
    // and a different error is expected.
    newScene();
    ASSERT_TRUE(request(requestedAt_).ok());
    ASSERT_TRUE(QDir(backup()).removeRecursively());

    const auto vanished = launch(firstLaunch_);

    ASSERT_FALSE(vanished.ok());
    EXPECT_EQ(errorCase(vanished.error()), BackupError::Case::notABackup);
    EXPECT_FALSE(pending());
    EXPECT_EQ(describe(target()), oldLibrary);
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_P(RestoreAtLaunchTest, aLibraryThatCannotBeBackedUpIsKeptUnverified)
{
    ASSERT_TRUE(request(requestedAt_).ok());
    // A file of the current library is missing: no backup of it verifies.
    const QString external = target() + QStringLiteral("/.Library_SUPPORT/_EXTERNAL_DATA");
    const QStringList files = QDir(external).entryList(QDir::Files, QDir::Name);
    // Two receipts with two external files each. The list is sorted by name, so that the three
    // files left after removing the first can be compared with files.mid(1) further down.
    ASSERT_EQ(files.size(), 4);
    ASSERT_TRUE(QFile::remove(external + u'/' + files.first()));

    const auto result = launch(firstLaunch_);

    ASSERT_TRUE(result.ok()) << result.error().description().toStdString();
    // The restore succeeded, but there is no backup to report: the old library was kept as a plain
    // folder, since a backup of it could not be verified.
    EXPECT_FALSE(*result);
    EXPECT_EQ(describe(target()), newLibrary);
    EXPECT_EQ(beforeRestoreBackups(), QList<Backup>());
    const QStringList kept = keptLibraries();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(QFileInfo(kept.first()).fileName(),
              QDateTime::fromSecsSinceEpoch(qint64(firstLaunch_.unixSeconds()), QTimeZone::systemTimeZone())
                      .toString(u"yyyy-MM-dd HH-mm-ss") +
                  QStringLiteral(" Library before restore, not verified"));
    // Everything that was left of the old library is in it.
    EXPECT_EQ(QDir(kept.first() + QStringLiteral("/.Library_SUPPORT/_EXTERNAL_DATA"))
                  .entryList(QDir::Files, QDir::Name),
              files.mid(1));
    EXPECT_EQ(readFile(kept.first() + QStringLiteral("/Originals/old-scan.txt")), "old-scan.txt");
    const StorageResult<Counts> counted = verify(kept.first());
    ASSERT_FALSE(counted.ok());
    // The kept folder lacks exactly the one file removed above, so keeping the library lost
    // nothing more.
    EXPECT_EQ(*counted.error().backup(), BackupError::missingAttachmentFiles(1));
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_FALSE(pending());
}

TEST_P(RestoreAtLaunchTest, aLibraryNotMadeYetBecomesTheBackup)
{
    if (isMain()) {
        ASSERT_TRUE(QDir(target()).removeRecursively());
    } else {
        // Only the library's own items are taken out; the package itself and its other files stay,
        // as in a library file whose store has not been created.
        for (QStringView item : libraryFileItems) {
            const QString path = target() + u'/' + item.toString();
            if (QFileInfo(path).isDir())
                ASSERT_TRUE(QDir(path).removeRecursively());
            else
                QFile::remove(path);
        }
        ASSERT_TRUE(QFileInfo::exists(target() + QStringLiteral("/Info.plist")));
    }
    ASSERT_TRUE(request(requestedAt_).ok());

    const auto result = launch(firstLaunch_);

    ASSERT_TRUE(result.ok()) << result.error().description().toStdString();
    // No library means nothing to back up, so success comes without a backup, and no empty copy
    // may turn up in the backups folder. expectWholeAndNothingLost() cannot be used here, because
    // it insists on finding the old library somewhere.
    EXPECT_FALSE(*result);
    EXPECT_EQ(describe(target()), newLibrary);
    EXPECT_EQ(keptLibraries(), QStringList());
    EXPECT_EQ(beforeRestoreBackups(), QList<Backup>());
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_FALSE(pending());
    if (!isMain()) {
        EXPECT_EQ(packageExtras(), "<plist>Household</plist> / kept as it is");
    }
}

TEST(KeptLibraryURL, isTheDateInLocalTimeThenNumbered)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const Date date(760001000.75);
    // The fraction of .75 is dropped, so the name is built from 760001000 whole seconds. Date
    // counts from its own reference date and QDateTime from the Unix epoch, hence the offset
    // added.
    const QString name = QDateTime::fromSecsSinceEpoch(qint64(760001000 + Date::referenceDateUnixSeconds),
                                                       QTimeZone::systemTimeZone())
                             .toString(u"yyyy-MM-dd HH-mm-ss") +
                         QStringLiteral(" Library before restore, not verified");

    QStringList chosen;
    // Each chosen name is taken by creating a folder, so the next call has to move on: the plain
    // name first, then " 2", then " 3". With the file " 4" made afterwards, the last call must
    // skip to " 5".
    for (int i = 0; i < 3; ++i) {
        chosen.push_back(QFileInfo(keptLibraryURL(folder.path(), date)).fileName());
        ASSERT_TRUE(QDir(folder.path()).mkdir(chosen.back()));
    }
    // Anything takes a name, a file too.
    writeFile(folder.filePath(name + QStringLiteral(" 4")), "x");
    chosen.push_back(QFileInfo(keptLibraryURL(folder.path(), date)).fileName());

    EXPECT_EQ(chosen, (QStringList{name, name + QStringLiteral(" 2"), name + QStringLiteral(" 3"),
                                   name + QStringLiteral(" 5")}));
    EXPECT_EQ(QFileInfo(keptLibraryURL(folder.path(), date)).path(), folder.path());
}

// --- Every state an interruption can leave --------------------------------------

// The rows of the restore's state table, built on disk as a stopped restore
// leaves them, plus the steps inside a library file's swap.
enum class State {
    // The request file is there and nothing has been staged.
    requested,
    staging,
    claimed, // main library: the request in the staged copy, the library in place
    movedAside,
    movingAsideHalfDone,    // library file: the store aside, the rest still in the package
    puttingInPlaceHalfDone, // library file: all aside, new items in, the store not yet
    // The new library is in place; the old one lies in its ".replaced-" folder and no backup of it
    // exists yet, so removing that folder now would lose it.
    swapped,
    removingHalfDone, // the old library in a before-restore backup, half removed
    // The old library is in a before-restore backup and no hidden folder is left.
    done,
    // No request and the old library in place, which on disk is the untouched scene.
    dropped,
};

const char* stateName(State state)
{
    switch (state) {
    case State::requested:
        return "requested";
    case State::staging:
        return "staging";
    case State::claimed:
        return "claimed";
    case State::movedAside:
        return "moved aside";
    case State::movingAsideHalfDone:
        return "moving aside, half done";
    case State::puttingInPlaceHalfDone:
        return "putting in place, half done";
    case State::swapped:
        return "swapped";
    case State::removingHalfDone:
        return "removing, half done";
    case State::done:
        return "done";
    case State::dropped:
        return "dropped";
    }
    return "?";
}

// Adds to the scene the means of building an interrupted restore by hand, with plain renames and
// copies. The states thus do not depend on the code under test, apart from request() and
// createBackup().
class RestoreStatesTest : public RestoreAtLaunchTest {
protected:
    QString hidden(const char* prefix, const char* suffix = "") const
    {
        // Every call makes a new ID and thus a new path, so a caller that needs the folder again
        // has to keep the answer.
        return stagingPlace() + u'/' + QString::fromLatin1(prefix) +
               foundation::uuid::toString(foundation::uuid::make()) + QString::fromLatin1(suffix);
    }
    QString requestFile() const
    {
        // The main library's request lies next to the library folder, not in it, so it stays put
        // when that folder is renamed. It must be moved into the staged copy separately.
        return isMain() ? support() + QStringLiteral("/RESTORE_PENDING.json")
                        : pendingRestoreURLOfLibraryFile(target());
    }

    // The old library's items moved into a ".replaced-" folder (the whole
    // folder for the main library); `items` limits a library file's, whose
    // request goes along once they all went. Answers the folder.
    QString moveOldAside(const char* suffix = "", int items = 5)
    {
        // The main library goes aside in one rename, so there is no partial move; `suffix` and
        // `items` have no effect on it.
        if (isMain()) {
            const QString replaced = hidden(".replaced-");
            moveOnDisk(target(), replaced);
            return replaced;
        }
        const QString replaced = hidden(".replaced-", suffix);
        EXPECT_TRUE(QDir().mkpath(replaced));
        int moved = 0;
        for (QStringView item : libraryFileItems) {
            const QString path = target() + u'/' + item.toString();
            // Only items that exist are counted. With `items` at 1 the first one found goes and
            // the others stay in the package, which is the state of a move cut short.
            if (moved < items && QFileInfo::exists(path)) {
                moveOnDisk(path, replaced + u'/' + item.toString());
                ++moved;
            }
        }
        // The request follows only after a full move, for which 5 stands as the default. After a
        // partial one it remains in the package.
        if (items == 5 && QFileInfo::exists(requestFile()))
            moveOnDisk(requestFile(), replaced + QStringLiteral("/RESTORE_PENDING.json"));
        return replaced;
    }
    // The backup's library items copied to `folder` (its "Info.json" left out).
    void copyBackupItems(const QString& folder, bool withStore = true)
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        if (withStore) {
            ASSERT_TRUE(QFile::copy(backup() + QStringLiteral("/Library.store"),
                                    folder + QStringLiteral("/Library.store")));
        }
        copyTree(backup() + QStringLiteral("/.Library_SUPPORT"),
                 folder + QStringLiteral("/.Library_SUPPORT"));
        copyTree(backup() + QStringLiteral("/Originals"), folder + QStringLiteral("/Originals"));
    }
    // A staged copy of the backup; the main library's request moved into it.
    QString stageWithRequest()
    {
        const QString staging = hidden(".restore-");
        copyBackupItems(staging);
        // Moving the request into the staged copy means that the later rename of that copy uses it
        // up in the same moment as it puts the library in place. A library file's request is left
        // where it is.
        if (isMain())
            moveOnDisk(requestFile(), staging + QStringLiteral("/RESTORE_PENDING.json"));
        return staging;
    }

    void build(State state)
    {
        // In these three states the restore is over or was never asked for, so a pending request
        // would make the opening carry out a new one.
        if (state != State::done && state != State::dropped && state != State::removingHalfDone) {
            ASSERT_TRUE(request(requestedAt_).ok());
        }
        switch (state) {
        case State::requested:
        case State::dropped:
            break;
        case State::staging: {
            // Stopped while copying: only the store is there yet.
            const QString staging = hidden(".restore-");
            ASSERT_TRUE(QDir().mkpath(staging));
            ASSERT_TRUE(QFile::copy(backup() + QStringLiteral("/Library.store"),
                                    staging + QStringLiteral("/Library.store")));
            break;
        }
        case State::claimed:
            stageWithRequest();
            break;
        case State::movedAside:
            stageWithRequest();
            moveOldAside();
            break;
        case State::movingAsideHalfDone:
            stageWithRequest();
            // Nothing lies between before and after for a single rename, so for the main library
            // this state is the same as movedAside.
            moveOldAside("", isMain() ? 5 : 1);
            break;
        case State::puttingInPlaceHalfDone: {
            const QString staging = stageWithRequest();
            // The suffix is given once all the old items are aside. A library file needs such a
            // mark because its items go one by one; for the main library the rename itself says
            // so.
            moveOldAside(isMain() ? "" : "-complete");
            if (isMain()) {
                // One rename brings in the whole library together with its request, so for the
                // main library this is already the swapped state.
                moveOnDisk(staging, target());
            } else {
                // The store stays behind in the staged folder, and so the package has new
                // attachment files but no store. This is what distinguishes the state from
                // swapped, where the store has gone in last and the staged folder is removed.
                moveOnDisk(staging + QStringLiteral("/.Library_SUPPORT"),
                           target() + QStringLiteral("/.Library_SUPPORT"));
                moveOnDisk(staging + QStringLiteral("/Originals"), target() + QStringLiteral("/Originals"));
            }
            break;
        }
        case State::swapped: {
            const QString staging = stageWithRequest();
            moveOldAside(isMain() ? "" : "-complete");
            if (isMain()) {
                moveOnDisk(staging, target());
            } else {
                for (const QString& name : {QStringLiteral(".Library_SUPPORT"), QStringLiteral("Originals"),
                                            QStringLiteral("Library.store")})
                    moveOnDisk(staging + u'/' + name, target() + u'/' + name);
                ASSERT_TRUE(QDir(staging).removeRecursively());
            }
            break;
        }
        case State::removingHalfDone: {
            // The backup has to be made while the old library is still in place, as the steps
            // after it move that library away and delete parts of it.
            ASSERT_TRUE(createBackup(target(), backups(), Kind::beforeRestore, requestedAt_).ok());
            const QString replaced = moveOldAside();
            const QString removing = hidden(".removing-");
            moveOnDisk(replaced, removing);
            // Cut short: the store and the external data went, the rest not yet.
            ASSERT_TRUE(QFile::remove(removing + QStringLiteral("/Library.store")));
            ASSERT_TRUE(QDir(removing + QStringLiteral("/.Library_SUPPORT")).removeRecursively());
            // Puts the new library in place by copying from the backup. The main library's folder
            // was renamed away above, so copyBackupItems() creates it again.
            copyBackupItems(target());
            break;
        }
        case State::done: {
            ASSERT_TRUE(createBackup(target(), backups(), Kind::beforeRestore, requestedAt_).ok());
            moveOldAside();
            // Removes the folder that moveOldAside() has just filled, finding it by its prefix.
            // The backup made first is then the only copy of the old library.
            for (const QString& name :
                 QDir(stagingPlace()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
                if (name.startsWith(u".replaced-")) {
                    ASSERT_TRUE(QDir(stagingPlace() + u'/' + name).removeRecursively());
                }
            }
            copyBackupItems(target());
            break;
        }
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Both, RestoreStatesTest,
                         testing::Values(Mechanics::mainLibrary, Mechanics::libraryFile),
                         [](const testing::TestParamInfo<Mechanics>& info) {
                             return info.param == Mechanics::mainLibrary ? "mainLibrary" : "libraryFile";
                         });

TEST_P(RestoreStatesTest, nextOpeningResolvesEveryStateWithoutLosingALibrary)
{
    struct Row {
        State state;
        // Whether the restore is still to be carried out.
        bool requested;
        // After an opening within the request's window, and after one past it.
        std::string freshInPlace;
        // Past the window a restore that has not been completed is taken back and not carried on,
        // so the old library is expected wherever the request still counted.
        std::string staleInPlace;
    };
    const Row rows[] = {
        {State::requested, true, newLibrary, oldLibrary},
        {State::staging, true, newLibrary, oldLibrary},
        {State::claimed, true, newLibrary, oldLibrary},
        {State::movedAside, true, newLibrary, oldLibrary},
        {State::movingAsideHalfDone, true, newLibrary, oldLibrary},
        // The main library's swap is one rename, which used the request up.
        {State::puttingInPlaceHalfDone, !isMain(), newLibrary, isMain() ? newLibrary : oldLibrary},
        {State::swapped, false, newLibrary, newLibrary},
        {State::removingHalfDone, false, newLibrary, newLibrary},
        {State::done, false, newLibrary, newLibrary},
        {State::dropped, false, oldLibrary, oldLibrary},
    };
    for (const Row& row : rows) {
        for (const bool fresh : {true, false}) {
            SCOPED_TRACE(std::string(stateName(row.state)) + (fresh ? ", fresh" : ", stale"));
            newScene();
            build(row.state);

            const auto result = launch(fresh ? freshLaunch_ : staleLaunch_);

            // Only a request that still counts can expire. Where the swap had used it up, a late
            // opening is an ordinary success.
            if (row.requested && !fresh) {
                ASSERT_FALSE(result.ok());
                EXPECT_EQ(errorCase(result.error()), BackupError::Case::restoreExpired);
            } else {
                ASSERT_TRUE(result.ok()) << result.error().description().toStdString();
                // A backup is reported only when this opening carried the restore out. In the
                // swapped state the old library has to be put away too, but that goes unreported
                // and is left to the check below.
                EXPECT_EQ(result->has_value(), row.requested);
            }
            expectWholeAndNothingLost(fresh ? row.freshInPlace : row.staleInPlace);
        }
    }
}

TEST_P(RestoreStatesTest, recoveryStoppedAtAnyStepIsFinishedByTheNextOne)
{
    for (const State state :
         {State::claimed, State::movedAside, State::movingAsideHalfDone, State::puttingInPlaceHalfDone,
          State::swapped, State::removingHalfDone, State::staging}) {
        // The steps a whole recovery of this state takes.
        newScene();
        build(state);
        std::vector<LoggedStep> steps;
        {
            ScopedRestoreFaults installed(faultsAt({}, &steps));
            // Recovery alone, past the window, run once without faults to learn how many steps it
            // takes for this state. The numbers then serve as stopping points on equal scenes.
            recover(staleLaunch_);
        }
        for (int stop = 0; stop < int(steps.size()); ++stop) {
            SCOPED_TRACE(std::string(stateName(state)) + ", " + trace(steps, stop, "stopped"));
            newScene();
            build(state);
            {
                ScopedRestoreFaults installed(faultsAt({{stop, StepFault::stop}}));
                recover(staleLaunch_);
            }

            (void)launch(staleLaunch_);

            // Which library ends up in place depends on the state, so either is accepted; the
            // check is that it is whole, that the old one survives and that no leftovers remain.
            expectWholeAndNothingLost();
        }
    }
}

TEST_P(RestoreStatesTest, unfinishedBackupsAreRemovedFromTheLibrarysOwnBackupsFolder)
{
    // Given unfinished backups in the library's backups folder, one of them
    // still being written, and one in the other backups folder,
    ASSERT_TRUE(QDir().mkpath(backups() + QStringLiteral("/.0A1B.partial/.Library_SUPPORT")));
    ASSERT_TRUE(QDir().mkpath(backups() + QStringLiteral("/.2C3D.partial")));
    // The backups folder of the other kind of library. Opening this library must keep its hands
    // off it, as another library may be using it.
    const QString other = isMain() ? backupsFolderOfLibraryFile(libraryID_, mainBackups()) : mainBackups();
    ASSERT_TRUE(QDir().mkpath(other + QStringLiteral("/.4E5F.partial")));
    const int writing = ::open(QFile::encodeName(backups() + QStringLiteral("/.2C3D.partial")).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(writing, 0);
    // The lock is how a backup being written is recognised. flock() locks belong to the opened
    // descriptor, so a second opening of the folder meets the lock even though the test and the
    // recovery run in one process.
    ASSERT_EQ(::flock(writing, LOCK_EX), 0);

    // when the library is opened,
    ASSERT_TRUE(launch(firstLaunch_).ok());

    // then the finished-with one is gone; the one being written and the
    // other library's stay.
    EXPECT_FALSE(QFileInfo::exists(backups() + QStringLiteral("/.0A1B.partial")));
    EXPECT_TRUE(QFileInfo::exists(backups() + QStringLiteral("/.2C3D.partial")));
    EXPECT_TRUE(QFileInfo::exists(other + QStringLiteral("/.4E5F.partial")));
    EXPECT_EQ(describe(target()), oldLibrary);

    // Once its writer is gone, the next opening removes it too.
    ::close(writing);
    ASSERT_TRUE(launch(firstLaunch_).ok());
    EXPECT_FALSE(QFileInfo::exists(backups() + QStringLiteral("/.2C3D.partial")));
}

// --- Stopped or failing at every step of a real restore -------------------------------

TEST_P(RestoreAtLaunchTest, restoreStoppedAtAnyStepLeavesALibraryThatTheNextOpeningFinishesOrKeeps)
{
    // The second round makes step 0, the backup before the restore, fail. The restore then keeps
    // the old library unverified and takes other steps, which need to be interrupted as well.
    for (const bool backupFails : {false, true}) {
        const std::map<int, StepFault> base =
            backupFails ? std::map<int, StepFault>{{0, StepFault::fail}} : std::map<int, StepFault>{};
        const std::vector<LoggedStep> steps = stepsOfRestore(base);
        // Guards against a rehearsal that ended early: with an empty log the loop below would not
        // run and the test would pass without checking anything.
        ASSERT_GT(steps.size(), 5u);
        // With a failing backup the stops begin at 1, because a stop at 0 would overwrite the
        // failure that this round is about.
        for (int stop = backupFails ? 1 : 0; stop < int(steps.size()); ++stop) {
            for (const bool fresh : {true, false}) {
                SCOPED_TRACE(trace(steps, stop, "stopped") + (backupFails ? ", no backup" : "") +
                             (fresh ? ", fresh" : ", stale"));
                newScene();
                ASSERT_TRUE(request(requestedAt_).ok());
                std::map<int, StepFault> faults = base;
                faults[stop] = StepFault::stop;
                {
                    ScopedRestoreFaults installed(faultsAt(faults));
                    const auto stopped = finish(firstLaunch_);
                    ASSERT_FALSE(stopped.ok());
                    ASSERT_TRUE(stopped.error().fileSystem());
                    // Shows that the run ended at the installed stop and not through some other
                    // error on the way there.
                    EXPECT_EQ(stopped.error().fileSystem()->operation, QStringLiteral("stop"));
                }
                // Once the restored library is in place, the restore is done.
                const bool swapped = describe(target()) == newLibrary;

                const auto next = launch(fresh ? freshLaunch_ : staleLaunch_);

                if (swapped) {
                    // Never carried out again, fresh or not.
                    ASSERT_TRUE(next.ok()) << next.error().description().toStdString();
                    // The opening finishes the tidying up but reports no backup, since it did not
                    // do the restore itself.
                    EXPECT_FALSE(*next);
                    expectWholeAndNothingLost(newLibrary);
                } else if (fresh) {
                    ASSERT_TRUE(next.ok()) << next.error().description().toStdString();
                    // A backup is expected in the round without one too: the faults are no longer
                    // installed, so at this second attempt backing up the old library works.
                    EXPECT_TRUE(*next);
                    expectWholeAndNothingLost(newLibrary);
                } else {
                    ASSERT_FALSE(next.ok());
                    EXPECT_EQ(errorCase(next.error()), BackupError::Case::restoreExpired);
                    expectWholeAndNothingLost(oldLibrary);
                }
            }
        }
    }
}

// How a restore ends when one step fails.
enum class Outcome { restored, failedOldInPlace, failedNewInPlace };

// Sorts the steps by what a failure can still do. Up to the end of the swap it is taken back and
// the old library stays; afterwards the new one remains, and the restore counts as failed only if
// the old library could not be put away.
Outcome outcomeOfFailing(RestoreStep step)
{
    switch (step) {
    case RestoreStep::backupBeforeRestore: // the old library is kept unverified instead
    case RestoreStep::removeStaging:
    case RestoreStep::markRemoving: // the old library is kept unverified instead
    case RestoreStep::removeReplaced:
    case RestoreStep::dropRequest:
        return Outcome::restored;
    // These run after the swap, when the new library is already in place. The failure is reported
    // because the old library did not reach its place in the backups folder, and a later opening
    // has to see to that.
    case RestoreStep::createBackupsFolder:
    case RestoreStep::keepReplaced:
        return Outcome::failedNewInPlace;
    default:
        return Outcome::failedOldInPlace;
    }
}

TEST_P(RestoreAtLaunchTest, restoreFailingAtAnyStepLeavesAWholeLibraryAndDropsTheRequest)
{
    for (const bool backupFails : {false, true}) {
        const std::map<int, StepFault> base =
            backupFails ? std::map<int, StepFault>{{0, StepFault::fail}} : std::map<int, StepFault>{};
        const std::vector<LoggedStep> steps = stepsOfRestore(base);
        // Starts at 0 in both rounds: making step 0 fail twice over changes nothing, unlike the
        // stop in the test above.
        for (int failing = 0; failing < int(steps.size()); ++failing) {
            SCOPED_TRACE(trace(steps, failing, "failed") + (backupFails ? ", no backup" : ""));
            newScene();
            ASSERT_TRUE(request(requestedAt_).ok());
            std::map<int, StepFault> faults = base;
            faults[failing] = StepFault::fail;
            // Looked up by the kind of step and not by its number, since the numbers differ
            // between the two kinds of library and the two rounds.
            const Outcome expected = outcomeOfFailing(steps[std::size_t(failing)].step);
            StorageResult<std::optional<Backup>> result = std::optional<Backup>();
            {
                ScopedRestoreFaults installed(faultsAt(faults));
                result = finish(firstLaunch_);
            }

            EXPECT_EQ(result.ok(), expected == Outcome::restored);
            // Checked before the next opening, so the failed run itself must leave a whole library
            // and may not depend on a later recovery.
            EXPECT_EQ(describe(target()), expected == Outcome::failedOldInPlace ? oldLibrary : newLibrary);
            // Dropped when it failed; used up by the swap when it succeeded,
            // even if its file could not be removed.
            EXPECT_FALSE(pending());

            // The next opening has nothing to restore.
            const auto next = launch(freshLaunch_);

            ASSERT_TRUE(next.ok()) << next.error().description().toStdString();
            EXPECT_FALSE(*next);
            // Failures such as that of removeStaging leave folders behind although the restore
            // succeeded. After this opening they must be gone, and the old library must still be
            // found somewhere.
            expectWholeAndNothingLost(expected == Outcome::failedOldInPlace ? oldLibrary : newLibrary);
        }
    }
}

TEST_P(RestoreAtLaunchTest, rollBackStoppedAtAnyStepIsFinishedByTheNextOpening)
{
    // The last step of each kind whose failure takes the swap back.
    const std::vector<LoggedStep> steps = stepsOfRestore({});
    // A later step of the same kind overwrites the earlier index. Failing at the last one leaves
    // the most to take back, which gives the longest roll back to interrupt.
    std::map<RestoreStep, int> lastOfKind;
    for (int index = 0; index < int(steps.size()); ++index)
        lastOfKind[steps[std::size_t(index)].step] = index;
    for (const RestoreStep step :
         {RestoreStep::moveAside, RestoreStep::markMovedAside, RestoreStep::putInPlace}) {
        // A kind of step that this library's swap does not take has no entry and is passed over;
        // reading it with [] would add one with index 0.
        if (!lastOfKind.count(step))
            continue;
        const int failing = lastOfKind[step];
        // Rehearses the restore with that one failure. What the log shows after the failing step
        // is the roll back and its tidying up, so the stops start at failing + 1.
        const std::vector<LoggedStep> rollBack = stepsOfRestore({{failing, StepFault::fail}});
        for (int stop = failing + 1; stop < int(rollBack.size()); ++stop) {
            SCOPED_TRACE(trace(rollBack, failing, "failed") + ", " + trace(rollBack, stop, "stopped"));
            newScene();
            ASSERT_TRUE(request(requestedAt_).ok());
            {
                ScopedRestoreFaults installed(
                    faultsAt({{failing, StepFault::fail}, {stop, StepFault::stop}}));
                ASSERT_FALSE(finish(firstLaunch_).ok());
            }

            // Past the window, so that the recovery alone has to put things right.
            (void)launch(staleLaunch_);

            // Either library may be in place. What counts is that recovery finished the
            // interrupted roll back without losing the old library or leaving half of a swap
            // behind.
            expectWholeAndNothingLost();
        }
    }
}

} // namespace
} // namespace qb::core::LibraryBackup
