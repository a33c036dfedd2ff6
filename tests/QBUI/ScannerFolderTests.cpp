/*
 * Runs opened files through a real capture coordinator and library model, then checks which of
 * them have left the disk. Receipts are made asynchronously, so tests that import go through
 * settle before they look at files. The trasher is a callable handed in by the test, which lets
 * one test count moves and another fail on the first. The fixture points XDG_DATA_HOME into its
 * temporary directory, so even the real trasher works there. The last two tests need no library
 * and check path containment and the stored setting alone.
 */
#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Capture/ScannerFolder.h"

#include "QBCore/Model/Receipt.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "LibraryFixture.h"
#include "PngBytes.h"
#include "QtPrinting.h"
#include "TestFiles.h"
#include "TextLayerPdf.h"
#include "TrashCli.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

using testsupport::writeNewFile;

class ScannerFolderTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        model_ = makeModel();
        capture_ = std::make_unique<CaptureCoordinator>(*model_);
        capture_->setReadsAutomatically(false);
        // Resolved first, because later checks compare paths as text; a temporary directory
        // reached through a link would otherwise be spelt differently in the output of trash-list.
        home_ = QFileInfo(dir_.path()).canonicalFilePath();
        folder_ = home_ + QStringLiteral("/Scans");
        ASSERT_TRUE(QDir().mkpath(folder_ + QStringLiteral("/2026")));
        ASSERT_TRUE(QDir().mkpath(home_ + QStringLiteral("/Scans 2")));
        data_ = home_ + QStringLiteral("/data");
        savedData_ = qgetenv("XDG_DATA_HOME");
        // Has to happen before anything is trashed: the home trash lies in Trash below this
        // directory, and without the redirection test scans would land in the user's own trash.
        qputenv("XDG_DATA_HOME", QFile::encodeName(data_));
    }
    void TearDown() override
    {
        // qgetenv returns an empty array for an unset variable as well as for an empty one, so
        // both are restored as unset.
        if (savedData_.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", savedData_);
    }

    qint64 receiptCount()
    {
        // A failed fetch gives -1, which equals no expected count, so settle times out instead of
        // taking an error for an empty library.
        auto count = model_->mainContext().fetchCount(objectstore::FetchDescriptor::of<core::Receipt>());
        return count.ok() ? *count : -1;
    }
    QString put(const QString& path, const QByteArray& bytes)
    {
        writeNewFile(path, bytes);
        return path;
    }
    // A timeout records a fatal failure but leaves only this helper; the calling test runs on
    // after it.
    void settle(qint64 receipts)
    {
        // Both halves matter: the coordinator may be idle before the receipts can be counted, and
        // the count may be reached while it is still attaching. The wait keeps the event loop
        // running for up to 20 seconds.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !capture_->isAttaching() && receiptCount() == receipts; }, 20000))
            << "receipts: " << receiptCount();
        // What settles a file follows its save.
        QCoreApplication::processEvents();
    }

    std::unique_ptr<LibraryModel> model_;
    // Declared after model_, so it is destroyed first, while the model it was built on still
    // exists.
    std::unique_ptr<CaptureCoordinator> capture_;
    QString home_;
    QString folder_;
    QString data_;
    QByteArray savedData_;
};

TEST_F(ScannerFolderTest, FilesFromTheScannerFolderGoToTheTrashOnceTheyAreReceiptsAndOthersStay)
{
    defaults_->setValue(ScannerFolder::folderKey.toString(), folder_);
    const QString top =
        put(folder_ + QStringLiteral("/scan one.pdf"), testsupport::textLayerPdf({1}, "CAFE 4.50"));
    const QString nested = put(folder_ + QStringLiteral("/2026/photo.png"), testsupport::pngBytes(Qt::red));
    const QString sibling =
        put(home_ + QStringLiteral("/Scans 2/other.pdf"), testsupport::textLayerPdf({1}, "SHOP"));
    const QString refused = put(folder_ + QStringLiteral("/notes.txt"), "not a receipt");
    // Reached through a link, a file of the folder is still inside it.
    const QString viaLink = home_ + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(folder_, viaLink));
    const QString linked = put(folder_ + QStringLiteral("/linked.png"), testsupport::pngBytes(Qt::blue));

    int moved = 0;
    // Wraps the real trasher and adds its bool result, so only moves that succeeded are counted.
    ScannerFolder::Trasher counting = [&moved](const QString& path) {
        const bool went = ScannerFolder::standardTrasher()(path);
        moved += went;
        return went;
    };
    ScannerFolder::importOpenedFiles({top, sibling, nested, refused, viaLink + QStringLiteral("/linked.png")},
                                     *capture_, *defaults_, counting);
    // Five paths go in and four become receipts: the two PDFs and the two images. The text file is
    // refused.
    settle(4);
    // Three of the four receipts came from inside the folder. Moving follows the save, so it needs
    // a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return moved == 3; }, 20000)) << moved;

    EXPECT_FALSE(QFileInfo::exists(top));
    EXPECT_FALSE(QFileInfo::exists(nested));
    // Imported by its path through the link, yet it is the real file in the folder that must be
    // gone.
    EXPECT_FALSE(QFileInfo::exists(linked));
    EXPECT_TRUE(QFileInfo::exists(sibling))
        << "a folder whose name begins with the scanner folder's is another";
    EXPECT_TRUE(QFileInfo::exists(refused)) << "a file that is no receipt stays";
    // A trash directory keeps the content under files and a matching .trashinfo record, with the
    // original path, under info.
    EXPECT_TRUE(QFileInfo::exists(data_ + QStringLiteral("/Trash/files/scan one.pdf")));
    EXPECT_TRUE(QFileInfo::exists(data_ + QStringLiteral("/Trash/info/photo.png.trashinfo")));

    QString missing;
    // Without the command line tools the test fails here; it is not skipped.
    if (!testsupport::haveTrashCli(&missing)) {
        ADD_FAILURE() << missing.toStdString();
        return;
    }
    const QString listed = testsupport::trashCli(QStringLiteral("trash-list"), data_);
    EXPECT_TRUE(listed.contains(top)) << listed.toStdString();
    EXPECT_TRUE(listed.contains(nested)) << listed.toStdString();
    // One line is printed for each trashed file, so three line breaks mean that nothing beyond the
    // three scans was moved.
    EXPECT_EQ(listed.count(u'\n'), 3) << listed.toStdString();
    // The person can put a scan back where it was.
    (void)testsupport::trashCli(QStringLiteral("trash-restore"), data_, folder_ + QStringLiteral("/2026"),
                                "0\n");
    // The 0 answers the prompt for an index; photo.png is the only file trashed from 2026, so it
    // is the one restored.
    EXPECT_EQ(testsupport::contentsOf(nested), testsupport::pngBytes(Qt::red));
}

TEST_F(ScannerFolderTest, WithoutAScannerFolderOpenedFilesAreTakenInAndNoneIsMoved)
{
    const QString file = put(folder_ + QStringLiteral("/scan.pdf"), testsupport::textLayerPdf({1}, "CAFE"));
    ScannerFolder::Trasher never = [](const QString&) {
        ADD_FAILURE() << "nothing is moved";
        return false;
    };
    // No folder has been stored at this point, so a file lying in folder_ gets no special
    // treatment.
    ScannerFolder::importOpenedFiles({file}, *capture_, *defaults_, never);
    settle(1);
    EXPECT_TRUE(QFileInfo::exists(file));

    // A folder stored that is gone counts as none, and stays stored.
    defaults_->setValue(ScannerFolder::folderKey.toString(), home_ + QStringLiteral("/Gone"));
    EXPECT_FALSE(ScannerFolder::savedFolder(*defaults_));
    EXPECT_TRUE(defaults_->text(ScannerFolder::folderKey.toString()).has_value());
}

TEST_F(ScannerFolderTest, AFileIsMovedOnlyWhenTheLibraryHoldsItsReceipt)
{
    defaults_->setValue(ScannerFolder::folderKey.toString(), folder_);
    const QString file = put(folder_ + QStringLiteral("/scan.pdf"), "%PDF-1.4");
    int moved = 0;
    // Reports success without touching the disk: the first call makes moved 1, and 1 > 0 is true.
    const ScannerFolder::Trasher counting = [&moved](const QString&) { return ++moved > 0; };
    // A fresh id belongs to no receipt, so the trasher must not even be called.
    EXPECT_FALSE(ScannerFolder::trashIfTaken(file, QUuid::createUuid(), *capture_, *defaults_, counting));
    EXPECT_EQ(moved, 0);
    const QList<QUuid> made =
        capture_->intakeFiles({{testsupport::pngBytes(Qt::green), QStringLiteral("a.png")}}).created;
    ASSERT_EQ(made.size(), 1);
    settle(1);
    // The receipt was made from a.png, not from scan.pdf, so the decision rests on the id and the
    // path and not on matching content.
    EXPECT_TRUE(ScannerFolder::trashIfTaken(file, made.front(), *capture_, *defaults_, counting));
    // The receipt exists this time, but the path is outside the scanner folder, so moved stays at
    // 1.
    EXPECT_FALSE(ScannerFolder::trashIfTaken(home_ + QStringLiteral("/Scans 2/x.pdf"), made.front(),
                                             *capture_, *defaults_, counting));
    EXPECT_EQ(moved, 1);
}

TEST(ScannerFolderPaths, InsideIsAnExactCaseSensitivePrefixOfResolvedPaths)
{
    QTemporaryDir dir;
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    // Scans and scans must be two directories, so this needs a case-sensitive file system.
    for (const char* folder : {"Scans", "Scans 2", "scans", "Scans/Deep/Er"})
        ASSERT_TRUE(QDir().mkpath(root + u'/' + QLatin1String(folder)));
    for (const char* file : {"Scans/a.pdf", "Scans 2/b.pdf", "scans/c.pdf", "Scans/Deep/Er/d.pdf"})
        testsupport::writeNewFile(root + u'/' + QLatin1String(file), "x");
    struct Case {
        const char* folder;
        const char* file;
        bool inside;
    };
    // "Scans 2/b.pdf" begins with the letters of "Scans" but not with "Scans/", so it is outside.
    // A trailing slash on the folder changes nothing, and a file that does not exist counts as
    // outside.
    for (const Case& c :
         {Case{"Scans", "Scans/a.pdf", true}, Case{"Scans/", "Scans/a.pdf", true},
          Case{"Scans", "Scans 2/b.pdf", false}, Case{"Scans", "scans/c.pdf", false},
          Case{"Scans", "Scans/Deep/Er/d.pdf", true}, Case{"Scans", "Scans/missing.pdf", false},
          Case{"Scans/Deep", "Scans/a.pdf", false}})
        EXPECT_EQ(ScannerFolder::liesInside(root + u'/' + QLatin1String(c.folder),
                                            root + u'/' + QLatin1String(c.file)),
                  c.inside)
            << c.folder << " " << c.file;
}

TEST(ScannerFolderSetting, ChoosingStoresTheFolderAndCancellingStoresNothing)
{
    QTemporaryDir dir;
    foundation::Defaults defaults(dir.filePath(QStringLiteral("Settings.json")));
    // The callable stands in for the folder dialog; an empty optional means the person cancelled.
    EXPECT_FALSE(ScannerFolder::chooseFolder(defaults, nullptr, [](QWidget*) { return std::nullopt; }));
    EXPECT_FALSE(defaults.text(ScannerFolder::folderKey.toString()));
    EXPECT_FALSE(ScannerFolder::savedFolder(defaults));
    // The trailing slash is there on purpose: savedFolder must give back the cleaned path without
    // it.
    EXPECT_TRUE(ScannerFolder::chooseFolder(defaults, nullptr, [&](QWidget*) { return dir.path() + u'/'; }));
    EXPECT_EQ(ScannerFolder::savedFolder(defaults), QDir::cleanPath(dir.path()));
    ScannerFolder::forgetFolder(defaults);
    EXPECT_FALSE(defaults.text(ScannerFolder::folderKey.toString()));
}

} // namespace
} // namespace qb::ui
