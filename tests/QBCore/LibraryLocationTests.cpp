// Where a library lives and what its folder says before anything is opened:
// a finished library, an import under way, or nothing yet; an interrupted
// import is thrown away whole.

#include "QBCore/Storage/LibraryLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "AsNormalUser.h"
#include "QtPrinting.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qb::core {
namespace {

// The default content serves tests that need a file to exist but do not care what is in it. Its
// folder must already exist.
void writeFile(const QString& path, const QByteArray& bytes = QByteArray("x"))
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Gives an empty array for a missing file as well, so the tests compare with content that is not
// empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns -1 when stat fails, which no real mode can equal. The mask keeps the set-id and sticky
// bits along with the permissions, so an unexpected one of those fails a comparison too.
int modeOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return static_cast<int>(status.st_mode & 07777);
}

class LibraryLocationTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // Names a folder that does not exist yet; each test decides whether and how it is created.
    LibraryLocation location() const { return LibraryLocation{dir_.filePath(QStringLiteral("Library"))}; }

    QTemporaryDir dir_;
};

TEST(LibraryLocationNames, itemsOfALibraryFolderHaveTheirFixedNames)
{
    const LibraryLocation location{QStringLiteral("/data/Quillbin3/Library")};
    EXPECT_EQ(location.storeURL(), QStringLiteral("/data/Quillbin3/Library/Library.store"));
    EXPECT_EQ(location.supportFolder(), QStringLiteral("/data/Quillbin3/Library/.Library_SUPPORT"));
    EXPECT_EQ(location.originalsFolder(), QStringLiteral("/data/Quillbin3/Library/Originals"));
    EXPECT_EQ(location.importMarkerURL(), QStringLiteral("/data/Quillbin3/Library/IMPORT_IN_PROGRESS"));
    EXPECT_EQ(location, LibraryLocation{QStringLiteral("/data/Quillbin3/Library")});
    // Locations are compared by the exact text of their folder, including letter case, even where
    // a file system would treat both as one folder.
    EXPECT_NE(location, LibraryLocation{QStringLiteral("/data/Quillbin3/library")});
}

TEST(LibraryLocationDefault, isTheLibraryFolderInTheApplicationsDataFolderAndIsNotCreated)
{
    QStandardPaths::setTestModeEnabled(true);
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             QStringLiteral("/Quillbin3/Library");
    // Another test or an earlier run may have made this folder, so the test compares before and
    // after instead of demanding that it be absent.
    const bool existedBefore = QFileInfo::exists(expected);

    const auto url = LibraryLocation::defaultURL();

    // Reset before any ASSERT can return early and leave test mode on for later tests.
    QStandardPaths::setTestModeEnabled(false);
    ASSERT_TRUE(url.ok()) << url.error().description().toStdString();
    EXPECT_EQ(*url, expected);
    EXPECT_EQ(QFileInfo::exists(expected), existedBefore);
}

// What the start-up sequence sees in a folder, and what discarding an
// interrupted import leaves of it.
struct FolderCase {
    const char* name;
    bool folderExists;
    bool store;
    bool storeIsFolder;
    bool marker;
    bool completed;
    bool folderSurvivesDiscard;
};

class LibraryLocationStates : public LibraryLocationTest, public testing::WithParamInterface<FolderCase> {};

TEST_P(LibraryLocationStates, tellCompletedLibrariesFromImportsAndDiscardOnlyInterruptedOnes)
{
    const FolderCase& c = GetParam();
    const LibraryLocation library = location();
    if (c.folderExists) {
        ASSERT_TRUE(QDir().mkpath(library.folder));
    }
    if (c.store) {
        if (c.storeIsFolder)
            ASSERT_TRUE(QDir().mkpath(library.storeURL()));
        else
            writeFile(library.storeURL(), "SQLite format 3");
    }
    if (c.marker)
        writeFile(library.importMarkerURL(), "Quillbin legacy import in progress\n");

    // Both questions are asked before discarding, because that step may delete the folder they
    // look at.
    EXPECT_EQ(library.hasCompletedLibrary(), c.completed);
    EXPECT_EQ(library.hasImportMarker(), c.marker);

    // Succeeds even when there is nothing to discard, including when the folder is missing, so
    // start-up code can call it without checking first.
    const auto discarded = library.discardInterruptedImport();
    ASSERT_TRUE(discarded.ok()) << discarded.error().description().toStdString();
    EXPECT_EQ(QFileInfo::exists(library.folder), c.folderSurvivesDiscard);
    if (c.folderSurvivesDiscard && c.store) {
        EXPECT_TRUE(QFileInfo::exists(library.storeURL()));
    }
    // Holds in all cases: either there was no marker or it went with its folder.
    EXPECT_FALSE(library.hasImportMarker());
}

// A library counts as completed when something stands at the store's path and there is no marker;
// even a folder there is enough. "storeAndMarker" is the important case: the marker overrules the
// store, and both are thrown away. An empty folder is not a completed library but is kept, because
// without a marker nothing shows that an import was interrupted.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryLocationStates,
    testing::Values(FolderCase{"storeOnly", true, true, false, false, true, true},
                    FolderCase{"storeAsFolder", true, true, true, false, true, true},
                    FolderCase{"storeAndMarker", true, true, false, true, false, false},
                    FolderCase{"markerOnly", true, false, false, true, false, false},
                    FolderCase{"emptyFolder", true, false, false, false, false, true},
                    FolderCase{"missingFolder", false, false, false, false, false, false}),
    [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST_F(LibraryLocationTest, discardingAnInterruptedImportRemovesLinksWithoutFollowingThem)
{
    const LibraryLocation library = location();
    // Has to come first, as it also makes the folder that the store and the link are put into.
    ASSERT_TRUE(library.writeImportMarker().ok());
    writeFile(library.storeURL());
    const QString outside = dir_.filePath(QStringLiteral("Outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    writeFile(outside + QStringLiteral("/keep.pdf"), "kept");
    // A recursive delete that followed this link would empty the folder outside and take keep.pdf
    // with it.
    ASSERT_TRUE(QFile::link(outside, library.folder + QStringLiteral("/Originals")));

    ASSERT_TRUE(library.discardInterruptedImport().ok());

    EXPECT_FALSE(QFileInfo::exists(library.folder));
    EXPECT_EQ(readFile(outside + QStringLiteral("/keep.pdf")), QByteArray("kept"));
}

TEST_F(LibraryLocationTest, theMarkerIsWrittenIntoAFolderMadeForItAndRemovedAgain)
{
    // Neither folder of this path exists yet, so writing the marker has to make both.
    const LibraryLocation library{dir_.filePath(QStringLiteral("Quillbin3/Library"))};

    const auto written = library.writeImportMarker();
    ASSERT_TRUE(written.ok()) << written.error().description().toStdString();
    EXPECT_EQ(readFile(library.importMarkerURL()), QByteArray("Quillbin legacy import in progress\n"));
    // The library folder is open to its owner alone.
    EXPECT_EQ(modeOf(library.folder), 0700);
    EXPECT_EQ(QDir(library.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("IMPORT_IN_PROGRESS")});
    EXPECT_TRUE(library.hasImportMarker());

    // Writing again over a marker is fine.
    ASSERT_TRUE(library.writeImportMarker().ok());

    const auto removed = library.removeImportMarker();
    ASSERT_TRUE(removed.ok()) << removed.error().description().toStdString();
    EXPECT_FALSE(library.hasImportMarker());
    // Removing the marker ends the import but must leave the library's folder in place.
    EXPECT_TRUE(QFileInfo(library.folder).isDir());
}

TEST_F(LibraryLocationTest, removingAMarkerThatIsNotThereFails)
{
    const LibraryLocation library = location();
    // With the folder present, the missing marker is the one thing that can make the removal fail.
    ASSERT_TRUE(library.createFolder().ok());

    const auto removed = library.removeImportMarker();

    ASSERT_FALSE(removed.ok());
    ASSERT_NE(removed.error().fileSystem(), nullptr);
    // The error names the marker, not the folder it was expected in.
    EXPECT_EQ(removed.error().fileSystem()->path, library.importMarkerURL());
}

TEST_F(LibraryLocationTest, creatingAFolderThatExistsIsFineAndKeepsItsContents)
{
    const LibraryLocation library = location();
    ASSERT_TRUE(QDir().mkpath(library.folder));
    writeFile(library.storeURL(), "kept");

    const auto made = library.createFolder();

    ASSERT_TRUE(made.ok()) << made.error().description().toStdString();
    EXPECT_EQ(readFile(library.storeURL()), QByteArray("kept"));
}

TEST_F(LibraryLocationTest, creatingAFolderWhereAFileStandsFailsAndLeavesTheFile)
{
    // The file stands at the folder itself, or where a folder above it must be made.
    for (const QString& file :
         {dir_.filePath(QStringLiteral("Library")), dir_.filePath(QStringLiteral("Up"))}) {
        writeFile(file, "a file");
        // For "Library" the file stands exactly where the folder should go. For "Up" it stands two
        // levels above, where a parent folder is needed.
        const LibraryLocation library{file == dir_.filePath(QStringLiteral("Up"))
                                          ? dir_.filePath(QStringLiteral("Up/Quillbin3/Library"))
                                          : file};

        const auto made = library.createFolder();

        ASSERT_FALSE(made.ok()) << file.toStdString();
        ASSERT_NE(made.error().fileSystem(), nullptr);
        // In both rounds the error names the file in the way, which in the second round is not the
        // folder that was asked for.
        EXPECT_EQ(made.error().fileSystem()->path, file);
        EXPECT_EQ(readFile(file), QByteArray("a file"));
        // Writing a marker needs the folder first, so it fails for the same reason.
        EXPECT_FALSE(library.writeImportMarker().ok());
    }
}

TEST_F(LibraryLocationTest, aFolderThatMayNotBeMadeIsTheFileSystemsError)
{
    // Root may write regardless of permission bits, so the failure could not be provoked under
    // that account. When the helper returns true, this run has nothing more to check.
    if (testsupport::rerunAsNormalUser())
        return;
    const QString locked = dir_.filePath(QStringLiteral("Locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    // The owner may list and enter the folder but not create anything in it. The mode is restored
    // straight after the attempt, before an assertion can leave the test.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0500), 0);
    const LibraryLocation library{locked + QStringLiteral("/Library")};

    const auto made = library.createFolder();

    ::chmod(QFile::encodeName(locked).constData(), 0700);
    ASSERT_FALSE(made.ok());
    ASSERT_NE(made.error().fileSystem(), nullptr);
    // Here the error names the folder that could not be made, not the locked one above it, unlike
    // the case where a file blocks the way.
    EXPECT_EQ(made.error().fileSystem()->path, library.folder);
}

} // namespace
} // namespace qb::core
