// Every library opens the same way: its folder made when missing, its store
// opened (and brought up from earlier versions) with one configuration, and
// mirrored to the cloud only by the rule of CloudSync, which on this system
// never finds the entitlement. The library-wide single rows are found as the
// oldest by creation time.

#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/MigrationState.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Model/SchemaVersions.h"
#include "QBCore/Storage/CloudSync.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "QtPrinting.h"
#include "StoreAssertions.h"
#include "StoreTest.h"

namespace qb::core {
namespace {

using foundation::Date;
using objectstore::FetchDescriptor;
using objectstore::ModelContainer;
using objectstore::ModelContext;
using testsupport::dec;
using testsupport::succeeded;

// A file that cannot be opened reads as empty, just like an empty one. Callers should therefore
// compare with content that is not empty, so that a failed read shows up as a mismatch.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// --- Configuration and opening ------------------------------------------------

TEST(LibraryStoreConfiguration, isTheLibraryStoreOfTheCurrentSchemaLocalUnlessAContainerIsNamed)
{
    const StoreConfiguration local =
        LibraryStore::configuration(QStringLiteral("/l/Library.store"), std::nullopt);
    EXPECT_EQ(local.name, QStringLiteral("Library"));
    // The addresses are compared, so the configuration must refer to the one shared schema object
    // and not to a copy of it.
    EXPECT_EQ(local.schema, &SchemaV4::schema());
    EXPECT_EQ(local.storeURL, QStringLiteral("/l/Library.store"));
    EXPECT_TRUE(local.allowsSave);
    EXPECT_EQ(local.cloudContainerIdentifier, std::nullopt);

    const StoreConfiguration mirrored = LibraryStore::configuration(
        QStringLiteral("/l/Library.store"), CloudSync::containerIdentifier.toString());
    // The identifier is spelled out here instead of being taken from the constant, so a change to
    // the constant makes the test fail.
    EXPECT_EQ(mirrored.cloudContainerIdentifier, QStringLiteral("iCloud.com.marrowfen.Quillbin"));
}

// Each test gets a temporary folder of its own, which is removed with the fixture. The fatal check
// in SetUp keeps the test body from running without one.
class LibraryStoreOpening : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QTemporaryDir dir_;
};

TEST_F(LibraryStoreOpening, makesTheMissingFoldersAndAStoreThatKeepsWhatIsSaved)
{
    // Two levels are missing, so creating only the last folder would not be enough.
    const QString folder = dir_.filePath(QStringLiteral("Quillbin3/Library"));
    {
        // The container and its context close at the end of this block, so the receipt found
        // further down has been read back from the file and not from memory.
        auto container = LibraryStore::openContainer(folder, std::nullopt);
        ASSERT_TRUE(container.ok()) << container.error().description().toStdString();
        EXPECT_EQ((*container)->path(), folder + QStringLiteral("/Library.store"));
        ModelContext context(**container);
        auto receipt = Receipt::make(dec("12.50"), QStringLiteral("EUR"));
        receipt->setMerchantName(QStringLiteral("Bakery"));
        context.insert(receipt);
        ASSERT_TRUE(succeeded(context.save()));
    }
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Library.store")).isFile());

    // Opening the existing folder again is no error and finds the receipt.
    auto reopened = LibraryStore::openContainer(folder, std::nullopt);
    ASSERT_TRUE(reopened.ok()) << reopened.error().description().toStdString();
    ModelContext context(**reopened);
    auto receipts = context.fetch<Receipt>(FetchDescriptor::of<Receipt>());
    ASSERT_TRUE(receipts.ok());
    // The check on the size is fatal because front() on an empty list is undefined.
    ASSERT_EQ(receipts->size(), 1);
    EXPECT_EQ(receipts->front()->merchantName(), QStringLiteral("Bakery"));
    EXPECT_EQ(receipts->front()->total(), dec("12.5"));
}

TEST_F(LibraryStoreOpening, aFileWhereTheFolderBelongsIsTheFileSystemsErrorAndNoStoreIsOpened)
{
    // An ordinary file takes the path that the folder needs, so the folder cannot be made.
    const QString folder = dir_.filePath(QStringLiteral("Library"));
    {
        QFile file(folder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a folder");
    }

    auto container = LibraryStore::openContainer(folder, std::nullopt);

    ASSERT_FALSE(container.ok());
    // fileSystem() gives a pointer that is set only for this kind of error, so the test for null
    // must come before the path is read through it.
    ASSERT_NE(container.error().fileSystem(), nullptr) << container.error().description().toStdString();
    EXPECT_EQ(container.error().fileSystem()->path, folder);
    EXPECT_EQ(readFile(folder), QByteArray("not a folder"));
    // Hidden entries are listed too, so a store or a helper file left beside the blocking file
    // would be noticed.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Library")});
}

TEST_F(LibraryStoreOpening, aStoreOfAnEarlierVersionIsBroughtToTheCurrentOne)
{
    const QString folder = dir_.filePath(QStringLiteral("Library"));
    // The old store is opened directly through ModelContainer, not through LibraryStore, so the
    // test makes the folder itself.
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // Opening with the V3 schema creates a store of that version. The block closes it again
        // before the library opens the same file.
        auto old = ModelContainer::open(folder + QStringLiteral("/Library.store"), SchemaV3::schema());
        ASSERT_TRUE(old.ok()) << old.error().description().toStdString();
    }

    auto container = LibraryStore::openContainer(folder, std::nullopt);

    ASSERT_TRUE(container.ok()) << container.error().description().toStdString();
    // Exactly one stage must have run. The reopened store must then also report the current
    // schema, which the next line checks by address.
    EXPECT_EQ((*container)->stagesApplied(), QStringList{QStringLiteral("3.0.0 -> 4.0.0")});
    EXPECT_EQ(&(*container)->schema(), &SchemaV4::schema());
}

TEST_F(LibraryStoreOpening, theObjectStoresErrorPassesUnchanged)
{
    const QString folder = dir_.filePath(QStringLiteral("Library"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile file(folder + QStringLiteral("/Library.store"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The folder is fine this time and the failure lies in the content of the file, so the
        // error must come from the store. Together with the blocked folder above, this shows that
        // the two kinds of error stay apart.
        file.write(QByteArray(4096, 'z'));
    }

    auto container = LibraryStore::openContainer(folder, std::nullopt);

    ASSERT_FALSE(container.ok());
    EXPECT_NE(container.error().store(), nullptr) << container.error().description().toStdString();
}

// --- Cloud mirroring ----------------------------------------------------------

struct MirroringCase {
    // The name becomes part of the test's name, so it must be unique and made of letters and
    // digits only.
    const char* name;
    const char* folder; // relative to the data folder
    bool hasDefault;
    bool syncOn;
    bool entitled;
    bool mirrored;
};

class CloudSyncRule : public testing::TestWithParam<MirroringCase> {};

TEST_P(CloudSyncRule, mirrorsOnlyTheMainLibraryInItsDefaultFolderWithSyncOnAndTheEntitlement)
{
    const MirroringCase& c = GetParam();
    // The test creates none of these folders. The rule has to reach its answer from the paths as
    // text, including the ones that take a detour.
    const QString data = QStringLiteral("/home/someone/.local/share");
    const std::optional<LibraryLocation> defaultLocation =
        c.hasDefault ? std::optional(LibraryLocation{data + QStringLiteral("/Quillbin3/Library")})
                     : std::nullopt;

    const auto container = CloudSync::containerForLibrary(data + QString::fromUtf8(c.folder), defaultLocation,
                                                          c.syncOn, c.entitled);

    if (c.mirrored)
        EXPECT_EQ(container, QStringLiteral("iCloud.com.marrowfen.Quillbin"));
    else
        EXPECT_EQ(container, std::nullopt);
}

// The first case meets every condition and the next three each take one away. Then come three
// other spellings of the same folder, which still match, such as Backups/../Library. The last
// three are different places: letter case counts, and a folder inside the library is not the
// library.
INSTANTIATE_TEST_SUITE_P(
    Cases, CloudSyncRule,
    testing::Values(
        MirroringCase{"defaultFolder", "/Quillbin3/Library", true, true, true, true},
        MirroringCase{"noEntitlement", "/Quillbin3/Library", true, true, false, false},
        MirroringCase{"syncOff", "/Quillbin3/Library", true, false, true, false},
        MirroringCase{"noDefaultLocation", "/Quillbin3/Library", false, true, true, false},
        MirroringCase{"trailingDot", "/Quillbin3/Library/.", true, true, true, true},
        MirroringCase{"trailingSlash", "/Quillbin3/Library/", true, true, true, true},
        MirroringCase{"detourThroughParent", "/Quillbin3/Backups/../Library", true, true, true, true},
        MirroringCase{"otherLetterCase", "/Quillbin3/library", true, true, true, false},
        MirroringCase{"libraryFile", "/Quillbin3/Libraries/Taxes.tallyworth", true, true, true, false},
        MirroringCase{"folderInsideTheLibrary", "/Quillbin3/Library/Originals", true, true, true, false}),
    [](const testing::TestParamInfo<MirroringCase>& info) { return std::string(info.param.name); });

// The cases above vary the library's path; here the default location has the detours.
// /d/./Quillbin3/x/../Library/ comes down to /d/Quillbin3/Library, so both sides must be cleaned
// up before they are compared.
TEST(CloudSyncDefaultLocation, givenWithDetoursStillMatches)
{
    const auto container = CloudSync::containerForLibrary(
        QStringLiteral("/d/Quillbin3/Library"),
        LibraryLocation{QStringLiteral("/d/./Quillbin3/x/../Library/")}, true, true);
    EXPECT_EQ(container, QStringLiteral("iCloud.com.marrowfen.Quillbin"));
}

TEST(CloudSyncEntitlement, isNeverFoundOnThisSystemSoTheMainLibraryOpensLocal)
{
    EXPECT_FALSE(CloudSync::hasContainerEntitlement());
    // Asking twice must give the same answer, so the result may not depend on whether the question
    // was asked before.
    EXPECT_EQ(CloudSync::hasContainerEntitlement(), CloudSync::hasContainerEntitlement());
    const QString main = QStringLiteral("/d/Quillbin3/Library");
    // The folder matches and sync is on, so the missing entitlement alone makes the library local.
    EXPECT_EQ(CloudSync::containerForLibrary(main, LibraryLocation{main}, true,
                                             CloudSync::hasContainerEntitlement()),
              std::nullopt);
}

TEST(CloudSyncSetting, readsTheSwitchAndTakesAnAbsentOrOddValueAsOff)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The settings live in a file in the temporary folder, so the test starts with no value and
    // leaves the user's own settings alone. The folder is declared first and so outlives the
    // Defaults object.
    foundation::Defaults defaults(folder.filePath(QStringLiteral("Settings.json")));
    const auto set = [&](const QVariant& value) {
        defaults.setValue(CloudSync::syncsWithICloudKey.toString(), value);
    };
    // The key is the name under which the switch is saved. Changing it would make a choice saved
    // earlier read as off.
    EXPECT_EQ(CloudSync::syncsWithICloudKey, u"syncsWithICloud");
    EXPECT_FALSE(CloudSync::syncsWithICloud(defaults)); // never written

    set(true);
    EXPECT_TRUE(CloudSync::syncsWithICloud(defaults));
    set(false);
    EXPECT_FALSE(CloudSync::syncsWithICloud(defaults));
    set(QStringLiteral("yes"));
    // QVariant::toBool() would turn "yes", "true" and 1 into true. The setting therefore has to
    // check the type of the value first, and only a real Boolean true switches sync on.
    EXPECT_FALSE(CloudSync::syncsWithICloud(defaults));
    set(QStringLiteral("true")); // text, not a Boolean
    EXPECT_FALSE(CloudSync::syncsWithICloud(defaults));
    set(1);
    EXPECT_FALSE(CloudSync::syncsWithICloud(defaults));
}

// --- Single rows --------------------------------------------------------------

class LibrarySingleRows : public testsupport::StoreTest<&SchemaV4::schema> {};

TEST_F(LibrarySingleRows, theSettingsRowIsTheOldestOrANewUnsavedOneForTheRegion)
{
    {
        // This context is never saved, so the new row goes with it and the next block starts from
        // a store without settings.
        ModelContext context(*container_);
        auto none = LibrarySettings::current(context, RegionProfile::greece);
        ASSERT_TRUE(none.ok());
        EXPECT_EQ((*none)->region(), RegionProfile::greece);
        EXPECT_EQ((*none)->baseCurrencyCode(), QStringLiteral("EUR"));
        // The pending change shows that the new row was inserted into the context, while saving it
        // is left to the caller.
        EXPECT_TRUE(context.hasChanges());
    }
    {
        ModelContext context(*container_);
        // The newer row is inserted first, so taking the first row in order of insertion would
        // give the wrong one.
        auto later = LibrarySettings::make(RegionProfile::spain);
        later->setCreatedAt(Date(700000000));
        auto earlier = LibrarySettings::make(RegionProfile::unitedStates);
        earlier->setCreatedAt(Date(600000000));
        context.insert(later);
        context.insert(earlier);
        ASSERT_TRUE(succeeded(context.save()));
    }
    ModelContext context(*container_);
    auto current = LibrarySettings::current(context, RegionProfile::greece);
    ASSERT_TRUE(current.ok());
    EXPECT_EQ((*current)->createdAt(), Date(600000000));
    // The region passed in serves only for a new row. Greece is asked for, but the stored row for
    // the United States is returned unchanged, and the context has nothing to save.
    EXPECT_EQ((*current)->region(), RegionProfile::unitedStates);
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(LibrarySingleRows, theOldestMigrationStateOrNoneAndNothingIsInserted)
{
    {
        ModelContext context(*container_);
        auto none = MigrationState::fetchOldest(context);
        ASSERT_TRUE(none.ok());
        // No row is a success that holds a null pointer, not an error, so callers have to check
        // both. Unlike the settings row, nothing is created in its place.
        EXPECT_EQ(*none, nullptr);
        EXPECT_FALSE(context.hasChanges());
        auto count = context.fetchCount(FetchDescriptor::of<MigrationState>());
        ASSERT_TRUE(count.ok());
        EXPECT_EQ(*count, 0);
    }
    {
        ModelContext context(*container_);
        // The oldest time stands in the middle, so neither the first nor the last row inserted is
        // the right answer.
        for (double created : {720000000.0, 710000000.0, 730000000.0}) {
            auto state = MigrationState::make();
            state->setCreatedAt(Date(created));
            // The version marks each row by its time: 720000000 / 10000000 = 72, then 71 and 73.
            // Finding 71 at the end confirms that the whole row belongs to the oldest time.
            state->setLegacyModelVersion(static_cast<qint64>(created / 10000000));
            context.insert(state);
        }
        ASSERT_TRUE(succeeded(context.save()));
    }
    ModelContext context(*container_);
    auto oldest = MigrationState::fetchOldest(context);
    ASSERT_TRUE(oldest.ok());
    ASSERT_NE(*oldest, nullptr);
    EXPECT_EQ((*oldest)->createdAt(), Date(710000000));
    EXPECT_EQ((*oldest)->legacyModelVersion(), 71);
}

} // namespace
} // namespace qb::core
