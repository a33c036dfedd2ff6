/*
 * Drives a WatchedFolder over a real folder on disk, with the library it feeds replaced by lambdas
 * that record what they are offered. The fixture's make() wires these up; a test then lays out
 * files, picks a folder with useFolder() or choose(), and lets the event loop run. Scans come on
 * their own, so scanUntil() waits for something to happen, and twoScans() gives time for anything
 * unwanted to happen before the test checks that it did not. Most lambdas read the fixture's
 * fields when called, so answers and clock can change while a folder is watched.
 */
#include "QBUI/Services/WatchedFolder.h"
#include "QBUI/Services/WatchedFolderSettings.h"

#include "QBCore/Model/Book.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "LibraryFixture.h"
#include "QBUI/Shared/BackgroundWork.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

using Status = WatchedFolder::Status;
using Kind = WatchedFolder::Kind;

// Tests append a few bytes to this to get a second PDF with other content, since files with equal
// bytes count as one scan.
const QByteArray pdfBytes = "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n";
const QByteArray pngBytes =
    QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489");

// Returns void because ASSERT_TRUE needs that. A failed open ends only this helper and marks the
// test failed; the caller runs on. The file is closed, and so complete on disk, when the function
// returns.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so comparing the result with known non-empty bytes
// also proves that the file exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lambdas given to the folder hold a pointer to this fixture, so a WatchedFolder must not
// outlive it. The tests keep theirs in a local unique_ptr, which goes before the fixture does.
class WatchedFolderTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        // The watched folder is a subfolder of the temporary folder, which leaves room beside it
        // for files and folders that must not be touched.
        watched_ = dir_.filePath(QStringLiteral("Scans"));
        QDir().mkpath(watched_);
    }

    // Waits a scan is over, with real delays cut to a tenth; files count as
    // old enough unless `realClock`.
    std::unique_ptr<WatchedFolder> make(bool realClock = false, const QString& suffix = {})
    {
        WatchedFolder::Environment environment;
        environment.importer = [this](const QByteArray& bytes, const QString& name,
                                      const std::optional<QUuid>& book, std::function<void(bool)> taken) {
            // Recorded before the answer is given, so imported_ counts offers and not receipts: a
            // refused file is in the list too, and appears again when it is offered again.
            imported_.append({name, bytes});
            books_.append(book);
            if (onImport_)
                onImport_(name);
            // Answers within the same call. The slow part of a real library, attaching after it
            // has accepted, is played by attaching_ instead.
            taken(accepts_);
        };
        environment.known = [this](const QString& sha) { return known_.contains(sha); };
        environment.attaching = [this] { return attaching_; };
        // Set only when a test supplies one, so that the other tests run with the Environment's
        // own check. It is read here once, so a test must fill sameEntry_ before it calls make().
        if (sameEntry_)
            environment.sameEntry = sameEntry_;
        environment.chooseFolder = [this](QWidget*) { return chosen_; };
        environment.showFolderInUse = [this](QWidget*) { alerts_.append(QStringLiteral("in use")); };
        environment.showWatchedElsewhere = [this](QWidget*, const QString& name) { alerts_.append(name); };
        environment.delayScale = 0.01;
        // The clock is moved instead of the files' times: with clockAhead_ at 60, a file written
        // this instant looks a minute old. The value is read at each call, so a test can let time
        // jump in mid-run. With realClock the Environment keeps its own clock.
        if (!realClock)
            environment.now = [this] { return foundation::Date::now().addingSeconds(clockAhead_); };
        return std::make_unique<WatchedFolder>(*defaults_, suffix, environment);
    }

    // Runs scans until `done` holds, at most `seconds`.
    template <typename Done>
    bool scanUntil(WatchedFolder& folder, Done done, int seconds = 10)
    {
        // The condition is tested before the first wait, so one that already holds returns at once
        // without a scan. The spy must exist before the loop, or a scan that ends between two
        // checks would be missed.
        QElapsedTimer timer;
        timer.start();
        QSignalSpy scanned(&folder, &WatchedFolder::scanned);
        while (!done()) {
            if (timer.elapsed() > seconds * 1000)
                return false;
            // The result is ignored on purpose: the 200 ms limit only makes sure that conditions
            // which change without a scan are looked at again, and that the time limit is noticed
            // when no scan comes.
            scanned.wait(200);
        }
        return true;
    }

    // Two full scans after now: every settled file is dealt with.
    void twoScans(WatchedFolder& folder)
    {
        // Three ends are awaited to be sure of two whole scans, because the first signal may
        // belong to a scan that had already begun, and listed the folder, before the call.
        for (int i = 0; i < 3; ++i) {
            QSignalSpy scanned(&folder, &WatchedFolder::scanned);
            ASSERT_TRUE(scanned.wait(5'000));
        }
    }

    QString at(const QString& name) const { return watched_ + u'/' + name; }

    QString watched_;
    // How far the folder's clock runs ahead of the files' times: far enough
    // that every file has been quiet long enough.
    double clockAhead_ = 60;
    // Filled in step with books_: the same index in both lists is the same offer.
    QList<std::pair<QString, QByteArray>> imported_;
    QList<std::optional<QUuid>> books_;
    // Hex SHA-256 digests of the contents the library claims to hold. Imports do not add to it, so
    // a test that wants a taken file to be known has to insert the digest itself.
    QSet<QString> known_;
    bool accepts_ = true;
    // Whether the library is still attaching what it was given.
    bool attaching_ = false;
    capture::FolderIntake::SameEntry sameEntry_;
    // Called as the importer takes a file, before it answers.
    std::function<void(const QString& name)> onImport_;
    // What the folder dialog returns for the next choose(); without a value it stands for a dialog
    // that gave no folder.
    std::optional<QString> chosen_;
    // One entry for each refusal shown, in order: "in use", or the name of the other library that
    // watches the folder.
    QStringList alerts_;
};

// One file of each sort that a scan can meet, of which just scan.pdf may be imported. A file of
// the wrong type is moved to "Not Imported", while files that may still be on their way (empty,
// hidden, partial) and whatever is not a plain file directly in the folder stay put.
TEST_F(WatchedFolderTest, SettledFilesBecomeReceiptsAndMoveAside)
{
    writeFile(at(QStringLiteral("scan.pdf")), pdfBytes);
    writeFile(at(QStringLiteral("notes.txt")), "just some words");
    writeFile(at(QStringLiteral("empty.pdf")), QByteArray());
    writeFile(at(QStringLiteral(".hidden.pdf")), pdfBytes);
    writeFile(at(QStringLiteral("download.pdf.part")), pdfBytes);
    QDir().mkpath(at(QStringLiteral("Sub")));
    writeFile(at(QStringLiteral("Sub/inner.pdf")), pdfBytes);
    const QString outside = dir_.filePath(QStringLiteral("outside.pdf"));
    writeFile(outside, pdfBytes);
    // The link has a PDF's name and leads to a real PDF, so only a check of the entry itself can
    // keep the outside file from being imported or moved.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                        QFile::encodeName(at(QStringLiteral("link.pdf"))).constData()),
              0);
    // Opening a pipe for reading blocks until somebody writes to it, so a scan that judged this by
    // its name would hang a worker.
    ASSERT_EQ(::mkfifo(QFile::encodeName(at(QStringLiteral("pipe.pdf"))).constData(), 0600), 0);

    auto folder = make();
    ASSERT_TRUE(folder->useFolder(watched_));
    EXPECT_EQ(folder->status(), Status::watching);
    ASSERT_TRUE(
        scanUntil(*folder, [&] { return QFile::exists(at(QStringLiteral("Not Imported/notes.txt"))); }));
    // The move of notes.txt shows that a scan has acted, but not that it is finished with the
    // rest. Two more scans give every other file its chance to be taken wrongly.
    twoScans(*folder);

    ASSERT_EQ(imported_.size(), 1);
    EXPECT_EQ(imported_[0].first, QStringLiteral("scan.pdf"));
    EXPECT_EQ(imported_[0].second, pdfBytes);
    EXPECT_EQ(folder->added(), 1);
    EXPECT_TRUE(folder->lastAdded());
    EXPECT_EQ(readAll(at(QStringLiteral("Imported/scan.pdf"))), pdfBytes);
    for (const char* stays : {"empty.pdf", ".hidden.pdf", "download.pdf.part", "Sub/inner.pdf"})
        EXPECT_TRUE(QFile::exists(at(QString::fromLatin1(stays)))) << stays;
    // The link and the pipe are left where they are, the link's target too.
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("link.pdf"))).isSymLink());
    EXPECT_EQ(readAll(outside), pdfBytes);
    struct stat info;
    // lstat() looks at the entry itself without opening it or following a link, so the check can
    // neither block on the pipe nor be fooled by a link in its place.
    ASSERT_EQ(::lstat(QFile::encodeName(at(QStringLiteral("pipe.pdf"))).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(WatchedFolderTest, KnownContentOversizeAndTakenNames)
{
    // The digest is written as lower-case hex, the form in which the folder must ask for it; any
    // other spelling would miss the set and import the file.
    known_.insert(
        QString::fromLatin1(QCryptographicHash::hash(pdfBytes, QCryptographicHash::Sha256).toHex()));
    QDir().mkpath(at(QStringLiteral("Imported")));
    writeFile(at(QStringLiteral("Imported/scan.pdf")), "an earlier one");
    writeFile(at(QStringLiteral("scan.pdf")), pdfBytes);
    {
        // One byte over the limit is the smallest file that must be refused. Setting the size
        // avoids writing the content, and the inner scope closes the file before the folder starts
        // to look.
        QFile big(at(QStringLiteral("big.pdf")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(WatchedFolder::sizeLimit + 1));
    }
    auto folder = make();
    ASSERT_TRUE(folder->useFolder(watched_));
    ASSERT_TRUE(scanUntil(*folder, [&] {
        // "Imported/scan.pdf" is already there, so the known file goes in under the next free name
        // and the earlier one keeps its bytes, as checked below.
        return QFile::exists(at(QStringLiteral("Imported/scan (2).pdf"))) &&
               QFile::exists(at(QStringLiteral("Not Imported/big.pdf")));
    }));
    EXPECT_TRUE(imported_.isEmpty()) << "content already in the library makes no second receipt";
    EXPECT_EQ(folder->added(), 0);
    EXPECT_EQ(readAll(at(QStringLiteral("Imported/scan.pdf"))), "an earlier one");
}

TEST_F(WatchedFolderTest, KindsTurnedOffStayUntilTurnedOnAndTheBookIsPassed)
{
    const QUuid book = QUuid::createUuid();
    auto folder = make();
    // The kinds and the book are set before a folder is chosen, and must hold from the first scan
    // on.
    folder->setImports(Kind::photo, false);
    folder->setBookID(book);
    writeFile(at(QStringLiteral("photo.png")), pngBytes);
    writeFile(at(QStringLiteral("scan.pdf")), pdfBytes);
    ASSERT_TRUE(folder->useFolder(watched_));
    ASSERT_TRUE(scanUntil(*folder, [&] { return imported_.size() == 1; }));
    // The photo was there from the start, so it is the extra scans that show it is being passed
    // over and not merely late.
    twoScans(*folder);
    EXPECT_EQ(imported_.size(), 1);
    EXPECT_TRUE(QFile::exists(at(QStringLiteral("photo.png"))));
    EXPECT_EQ(books_.value(0), book);

    // Nothing is written to the folder after this: the photo that was skipped must be picked up by
    // a later scan once its kind counts again.
    folder->setImports(Kind::photo, true);
    ASSERT_TRUE(scanUntil(*folder, [&] { return imported_.size() == 2; }));
    EXPECT_EQ(imported_[1].first, QStringLiteral("photo.png"));

    // Stored, and read back by the next object of the library.
    folder->setImports(Kind::email, false);
    // A second object over the same settings while the first still lives, so it can only know the
    // values if the setters stored them straight away.
    auto again = make();
    EXPECT_EQ(again->bookID(), book);
    EXPECT_EQ(again->ignoredKinds(), QSet<Kind>{Kind::email});
    EXPECT_EQ(defaults_->list(QStringLiteral("watchedFolderIgnoredKinds")),
              QVariantList{QStringLiteral("email")});
    WatchedFolder::removeSettings(*defaults_, QString());
    EXPECT_FALSE(make()->bookID());
    EXPECT_FALSE(WatchedFolder::bookmarkedFolder(*defaults_, QString()));
}

// known_ stays empty throughout, so each copy recognised here is recognised by the folder's own
// memory of what it handed over, which counts only while the library is still attaching.
TEST_F(WatchedFolderTest, IdenticalFilesOfOneScanOrStillBeingAttachedMakeOneReceipt)
{
    // Two copies of one scan saved at once; the library knows neither yet,
    // and is slow to attach what it is given.
    attaching_ = true;
    writeFile(at(QStringLiteral("scan.pdf")), pdfBytes);
    writeFile(at(QStringLiteral("scan copy.pdf")), pdfBytes);
    writeFile(at(QStringLiteral("other.pdf")), pdfBytes + "other");
    auto folder = make();
    ASSERT_TRUE(folder->useFolder(watched_));
    ASSERT_TRUE(scanUntil(*folder, [&] { return QFile::exists(at(QStringLiteral("Imported/scan.pdf"))); }));
    twoScans(*folder);
    // Files are taken in name order, and a space sorts before a dot: "other.pdf", "scan copy.pdf",
    // "scan.pdf". So the copy becomes the receipt, and scan.pdf, coming last, is the duplicate
    // that is only moved aside.
    ASSERT_EQ(imported_.size(), 2);
    EXPECT_EQ(imported_[0].first, QStringLiteral("other.pdf"));
    EXPECT_EQ(imported_[1].first, QStringLiteral("scan copy.pdf"));
    EXPECT_EQ(folder->added(), 2);
    EXPECT_EQ(readAll(at(QStringLiteral("Imported/scan.pdf"))), pdfBytes) << "moved aside as known";

    // A later copy while the library is still attaching the first: known.
    writeFile(at(QStringLiteral("scan again.pdf")), pdfBytes);
    ASSERT_TRUE(
        scanUntil(*folder, [&] { return QFile::exists(at(QStringLiteral("Imported/scan again.pdf"))); }));
    EXPECT_EQ(imported_.size(), 2);

    // Once attached, the library itself says what it holds: here nothing
    // (the receipt was deleted, say), so the next copy is a new receipt.
    attaching_ = false;
    writeFile(at(QStringLiteral("scan later.pdf")), pdfBytes);
    ASSERT_TRUE(scanUntil(*folder, [&] { return imported_.size() == 3; }));
    EXPECT_EQ(imported_[2].first, QStringLiteral("scan later.pdf"));
}

// Forces one exact order: a.pdf is accepted, the read of b.pdf is queued behind blocked workers,
// the folder changes, and only then does the read run. Its result belongs to the old folder and
// must be dropped, though the new folder has a file of the same name.
TEST_F(WatchedFolderTest, AFileReadBeforeTheFolderChangedIsNotActedOnInTheNewFolder)
{
    const QString next = dir_.filePath(QStringLiteral("Next"));
    QDir().mkpath(next);
    // Both folders hold a "b.pdf"; the new folder's is empty, so that no
    // scan of its own ever takes or moves it.
    writeFile(at(QStringLiteral("a.pdf")), pdfBytes);
    writeFile(at(QStringLiteral("b.pdf")), pdfBytes + "b");
    writeFile(next + QStringLiteral("/b.pdf"), QByteArray());
    auto folder = make();

    // While the library takes a.pdf, every worker is held, so that b.pdf's
    // read waits; the folder changes before the workers go on.
    QThreadPool& pool = qb::ui::BackgroundWork::pool();
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    bool held = false;
    // Called while a.pdf is being offered. The held flag makes the trap spring once, even if a.pdf
    // were offered again.
    onImport_ = [&](const QString& name) {
        if (name != u"a.pdf" || held)
            return;
        held = true;
        // One blocking task for each thread of the pool, so no worker is left to read b.pdf. The
        // 20 second limit lets the tasks end by themselves should the release never come.
        for (int i = 0; i < pool.maxThreadCount(); ++i) {
            pool.start([&] {
                std::unique_lock lock(mutex);
                released.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
            });
        }
        // A zero timer runs on a later turn of the event loop, after the importer has returned and
        // its answer has been dealt with. Changing the folder right here would happen in the
        // middle of the import instead.
        QTimer::singleShot(0, folder.get(), [&] {
            ASSERT_TRUE(folder->useFolder(next));
            {
                // The flag is set under the mutex so that a worker cannot test it, find it false
                // and fall asleep just after the notification has passed.
                std::lock_guard lock(mutex);
                release = true;
            }
            released.notify_all();
        });
    };
    ASSERT_TRUE(folder->useFolder(watched_));
    ASSERT_TRUE(scanUntil(*folder, [&] { return folder->folder() == next; }));
    // The blocking tasks refer to this function's mutex, condition and flag, so they must be over
    // before it returns; the delayed read of b.pdf ends here as well.
    ASSERT_TRUE(pool.waitForDone(20'000));
    twoScans(*folder);

    ASSERT_EQ(imported_.size(), 1) << "b.pdf of the old folder was taken after the folder changed";
    EXPECT_EQ(imported_[0].first, QStringLiteral("a.pdf"));
    EXPECT_TRUE(QFile::exists(next + QStringLiteral("/b.pdf"))) << "a file never taken in was moved";
    EXPECT_FALSE(QFileInfo::exists(next + QStringLiteral("/Imported")));
    EXPECT_TRUE(QFile::exists(at(QStringLiteral("Imported/a.pdf"))));
    EXPECT_TRUE(QFile::exists(at(QStringLiteral("b.pdf"))));
}

TEST_F(WatchedFolderTest, OnACaseInsensitiveDriveTwoLibrariesCannotWatchOneFolder)
{
    // A FAT stick under "Stick": every spelling of a name is its one entry.
    const QString stick = dir_.filePath(QStringLiteral("Stick"));
    QDir().mkpath(stick + QStringLiteral("/Scans"));
    const QString canonical = QFileInfo(stick).canonicalFilePath();
    // Plays the drive: two names are one entry wherever the folder is the stick or lies inside it.
    // The added slash keeps a neighbour such as "Stick2" from matching, and the canonical path is
    // used in case the temporary folder is reached through a link.
    sameEntry_ = [canonical](const QString& folder, const QString&, const QString&) {
        return folder == canonical || folder.startsWith(canonical + u'/');
    };
    auto folder = make();
    folder->setOtherLibrariesFolders([stick] {
        return QList<std::pair<QString, QString>>{
            {stick + QStringLiteral("/Scans"), QStringLiteral("Taxes")}};
    });
    // The first is the other library's folder in another case, the second a folder inside it. Both
    // must be refused with that library's name.
    for (const char* name : {"scans", "SCANS/2025"}) {
        chosen_ = stick + u'/' + QLatin1String(name);
        folder->choose();
    }
    EXPECT_EQ(alerts_, (QStringList{QStringLiteral("Taxes"), QStringLiteral("Taxes")}));
    EXPECT_FALSE(folder->folder());
    // This differs by more than letter case, so it is accepted even though sameEntry_ answers yes
    // to every pair of names on the stick.
    chosen_ = stick + QStringLiteral("/Scans 2");
    folder->choose();
    EXPECT_EQ(folder->folder(), *chosen_);
}

TEST_F(WatchedFolderTest, ARefusingLibraryPausesAndTheFilesWait)
{
    accepts_ = false;
    writeFile(at(QStringLiteral("a.pdf")), pdfBytes);
    writeFile(at(QStringLiteral("b.pdf")), pdfBytes + "b");
    auto folder = make();
    ASSERT_TRUE(folder->useFolder(watched_));
    ASSERT_TRUE(scanUntil(*folder, [&] { return folder->status() == Status::paused; }));
    EXPECT_TRUE(QFile::exists(at(QStringLiteral("a.pdf"))));
    EXPECT_TRUE(QFile::exists(at(QStringLiteral("b.pdf"))));
    // b.pdf has not been offered at all: one refusal stops the scan, as the next file would only
    // meet the same answer.
    EXPECT_EQ(imported_.size(), 1) << "the scan ends at the refused file";
    EXPECT_EQ(WatchedFolder::statusText(folder->status(), 0, std::nullopt, QLocale::c()),
              QStringLiteral("Paused: new receipts can't be added. Files wait in the folder."));

    accepts_ = true;
    // No file is touched in between, so the folder has to offer the waiting ones again by itself.
    // added() counts accepted files alone and reaches 2, though a.pdf was offered at least twice.
    ASSERT_TRUE(
        scanUntil(*folder, [&] { return folder->added() == 2 && folder->status() == Status::watching; }));
}

TEST_F(WatchedFolderTest, AFolderThatGoesIsUnreachableAndComesBack)
{
    auto folder = make();
    ASSERT_TRUE(folder->useFolder(watched_));
    EXPECT_EQ(WatchedFolder::statusText(folder->status(), 0, std::nullopt, QLocale::c()),
              QStringLiteral("Watching for new files."));
    QDir(watched_).removeRecursively();
    ASSERT_TRUE(scanUntil(*folder, [&] { return folder->status() == Status::unreachable; }));
    // Making the folder again at the same path is enough; the choice is kept while it is
    // unreachable, so useFolder() is not needed again.
    QDir().mkpath(watched_);
    ASSERT_TRUE(scanUntil(*folder, [&] { return folder->status() == Status::watching; }));

    folder->stopWatching();
    EXPECT_EQ(folder->status(), Status::off);
    EXPECT_FALSE(folder->folder());
    EXPECT_FALSE(WatchedFolder::bookmarkedFolder(*defaults_, QString()));
}

// The folder is listed off the window's thread (a network drive can take
// seconds to answer): its answer comes with a later turn of the event loop.
TEST_F(WatchedFolderTest, TheFolderIsListedAwayFromTheWindow)
{
    auto folder = make();
    ASSERT_TRUE(folder->useFolder(watched_));
    QSignalSpy scanned(folder.get(), &WatchedFolder::scanned);
    // Waits for one scan to end before the folder is removed, and clears the spy after it, so that
    // the count below concerns only what check() starts.
    ASSERT_TRUE(scanned.wait(5'000));
    QDir(watched_).removeRecursively();
    scanned.clear();
    folder->check();
    // The folder is already gone, so a check() that listed it in this call would show unreachable
    // here.
    EXPECT_EQ(folder->status(), Status::watching);
    EXPECT_EQ(scanned.count(), 0);
    ASSERT_TRUE(scanUntil(*folder, [&] { return folder->status() == Status::unreachable; }));

    // A listing that ends after watching stopped changes nothing.
    QDir().mkpath(watched_);
    ASSERT_TRUE(scanUntil(*folder, [&] { return folder->status() == Status::watching; }));
    folder->check();
    folder->close();
    // The listing must be over and its answer delivered before the last check proves anything: the
    // pools are emptied, then processEvents() hands over what they queued. The folder exists
    // again, so an answer still acted on would turn the status back to watching.
    ASSERT_TRUE(qb::ui::BackgroundWork::pool().waitForDone(5'000));
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5'000));
    QCoreApplication::processEvents();
    EXPECT_EQ(folder->status(), Status::off);
}

TEST_F(WatchedFolderTest, FoldersInUseAndWatchedElsewhereAreRefused)
{
    const QString copies = dir_.filePath(QStringLiteral("Copies"));
    const QString other = dir_.filePath(QStringLiteral("Other Scans"));
    auto folder = make();
    folder->setOtherFolders([copies] { return QStringList{copies}; });
    folder->setOtherLibrariesFolders([other] {
        return QList<std::pair<QString, QString>>{{other, QStringLiteral("Taxes 2025")}};
    });
    ASSERT_TRUE(folder->useFolder(watched_));
    // The folder itself, one inside it, another library's folder, and one around them all. The
    // last contains both kinds, and the alert for folders in use is the one shown. None of the
    // refusals may disturb the folder already being watched.
    for (const QString& path : {copies, copies + QStringLiteral("/Inside"), other, dir_.path()}) {
        chosen_ = path;
        folder->choose();
    }
    EXPECT_EQ(alerts_, (QStringList{QStringLiteral("in use"), QStringLiteral("in use"),
                                    QStringLiteral("Taxes 2025"), QStringLiteral("in use")}));
    EXPECT_EQ(folder->folder(), watched_);
    EXPECT_TRUE(folder->isWatching());
    // Letter case tells folders apart here: "other scans" is not "Other Scans".
    chosen_ = dir_.filePath(QStringLiteral("other scans"));
    QDir().mkpath(*chosen_);
    folder->choose();
    EXPECT_EQ(folder->folder(), *chosen_);
    EXPECT_EQ(alerts_.size(), 4);
    // A sibling whose name begins the same is fine.
    chosen_ = dir_.filePath(QStringLiteral("Copies 2"));
    QDir().mkpath(*chosen_);
    folder->choose();
    EXPECT_EQ(folder->folder(), *chosen_);
    EXPECT_EQ(WatchedFolder::bookmarkedFolder(*defaults_, QString()), *chosen_);

    // Made without a parent, so nothing else deletes it and the test has to own it.
    std::unique_ptr<QMessageBox> alert(
        WatchedFolder::makeWatchedElsewhereAlert(nullptr, QStringLiteral("Taxes")));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("“Taxes” already watches this folder, or a folder around or "
                             "inside it. Each folder adds its files to one library."));
}

TEST_F(WatchedFolderTest, AFileStillBeingWrittenIsTakenOnceAndWhole)
{
    // The folder's clock is the files' own: what was just written has not
    // been quiet long enough.
    clockAhead_ = 0;
    auto folder = make();
    ASSERT_TRUE(folder->useFolder(watched_));
    const QString path = at(QStringLiteral("slow.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Mirrors what has been written so far: 8 bytes of the header, five pages of 1000 bytes, then
    // the other 37 bytes of pdfBytes, 5045 in all.
    QByteArray whole = pdfBytes.left(8);
    file.write(whole);
    file.flush();
    // A scanner writing a page now and then, with scans in between.
    for (int i = 0; i < 5; ++i) {
        // Between two pages the file is seen unchanged by several scans, so being unchanged is not
        // enough: it must have been quiet for a while too.
        twoScans(*folder);
        EXPECT_TRUE(imported_.isEmpty()) << "taken while being written, after " << i << " pages";
        const QByteArray page(1000, char('a' + i));
        file.write(page);
        // Without the flush the page could stay in QFile's buffer, and the scans would see a file
        // that does not grow.
        file.flush();
        whole += page;
    }
    file.write(pdfBytes.mid(8));
    file.close();
    whole += pdfBytes.mid(8);
    {
        // The first scan that sees it whole never takes it: it must be seen
        // unchanged again.
        QSignalSpy scanned(folder.get(), &WatchedFolder::scanned);
        ASSERT_TRUE(scanned.wait(5'000));
    }
    EXPECT_TRUE(imported_.isEmpty()) << "taken before it was seen unchanged";

    // Quiet since: taken, once and whole.
    clockAhead_ = 60;
    ASSERT_TRUE(scanUntil(*folder, [&] { return !imported_.isEmpty(); }));
    twoScans(*folder);
    ASSERT_EQ(imported_.size(), 1);
    EXPECT_EQ(imported_[0].second, whole);
}

TEST_F(WatchedFolderTest, ThePaneFollowsTheWatcher)
{
    auto& context = container_->mainContext();
    // The names are inserted out of order and one book is archived, so the picker has to sort them
    // and leave "Old" out.
    for (const auto& [name, archived] :
         {std::pair{"Household", false}, std::pair{"Old", true}, std::pair{"Business", false}}) {
        auto book = core::Book::make(QString::fromLatin1(name), std::nullopt);
        book->setIsArchived(archived);
        context.insert(book);
    }
    ASSERT_TRUE(context.save().ok());
    bool login = false;
    // Reads and writes a local flag in place of the system's login item, so the test changes
    // nothing on the machine. The flag is declared before the pane and so outlives it.
    WatchedFolderSettings::LoginItem item{[&] { return login; }, [&](bool on) { login = on; }};
    auto folder = make();
    WatchedFolderSettings pane(*folder, QStringLiteral("Taxes"), *container_, item, [](const QString&) {});
    pane.show();
    EXPECT_TRUE(pane.chooseButton()->isVisible());
    QStringList books;
    for (int i = 0; i < pane.bookPicker()->count(); ++i)
        books.append(pane.bookPicker()->itemText(i));
    EXPECT_EQ(books,
              (QStringList{QStringLiteral("None"), QStringLiteral("Business"), QStringLiteral("Household")}));

    // Index 2 is "Household", after "None" and "Business".
    pane.bookPicker()->setCurrentIndex(2);
    EXPECT_TRUE(folder->bookID());
    pane.kindSwitch(1)->setChecked(false);
    EXPECT_FALSE(folder->imports(Kind::photo));
    pane.loginSwitch()->setChecked(true);
    EXPECT_TRUE(login);

    ASSERT_TRUE(folder->useFolder(watched_));
    EXPECT_FALSE(pane.chooseButton()->isVisible());
    EXPECT_EQ(pane.statusLabel()->text(), QStringLiteral("Watching for new files."));
    writeFile(at(QStringLiteral("scan.pdf")), pdfBytes);
    ASSERT_TRUE(scanUntil(*folder, [&] { return folder->added() == 1; }));
    // Only the start is compared, as the time that follows depends on when the test runs.
    EXPECT_TRUE(pane.statusLabel()->text().startsWith(u"Watching. 1 added, the last at "))
        << pane.statusLabel()->text().toStdString();
}

} // namespace
} // namespace qb::ui
