// The registry's stored state, value types, texts and location checks.
#include "Quillbin/Libraries/LibraryRegistry.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/JsonCoding.h"

#include "QtPrinting.h"
#include "WidgetApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qb::app {
namespace {

// QUuid parses the braced form whatever the letter case. This id is written in lower case with
// many hex letters, while the stored form is upper case without braces, so comparisons against idA
// also cover the case change.
const QUuid idA = QUuid(QStringLiteral("{6f1c1e0a-0b6b-4a52-9d4c-1b2a3c4d5e6f}"));
const QUuid idB = QUuid(QStringLiteral("{0a0b0c0d-1111-4222-8333-444455556666}"));

// Volumes whose type the test names by folder; everything else is ext4.
class FakeVolumes : public LibraryVolumes {
public:
    // Maps a folder to the type reported for it and everything below it. An empty optional stands
    // for a volume whose type can't be read, which differs from a folder that isn't listed. QHash
    // iterates in no fixed order, so keys must not lie inside one another: a path below two of
    // them could get either type.
    QHash<QString, std::optional<QByteArray>> types;

    std::optional<QByteArray> fileSystemType(const QString& path) const override
    {
        for (auto it = types.constBegin(); it != types.constEnd(); ++it) {
            // The added slash keeps the match to whole folder names: "/mnt/share" covers
            // "/mnt/share/new" but not "/mnt/shared".
            if (path == it.key() || path.startsWith(it.key() + u'/'))
                return it.value();
        }
        return QByteArray("ext4");
    }
};

class LibraryRegistryTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so every test has its own folder and settings
    // file. A failed assertion here also keeps the test body from running, so no test goes on
    // without defaults_.
    void SetUp() override
    {
        testsupport::widgetApplication();
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<foundation::Defaults>(dir_.filePath(QStringLiteral("Settings.json")));
    }

    // Each registry made within one test shares the same defaults_, volumes_ and alerts_. A second
    // call therefore plays the part of a restart: what the first registry stored is still in
    // defaults_. The environment holds plain pointers into the fixture and lambdas that capture
    // it, so a registry must not outlive the fixture; the tests keep theirs in locals.
    std::unique_ptr<LibraryRegistry> makeRegistry()
    {
        LibraryRegistry::Environment environment;
        environment.defaults = defaults_.get();
        environment.librariesFolder = [this]() -> core::StorageResult<QString> {
            return dir_.filePath(QStringLiteral("Libraries"));
        };
        environment.volumes = &volumes_;
        environment.alert = [this](const LibraryRegistry::Alert& alert) { alerts_.append(alert); };
        return std::make_unique<LibraryRegistry>(std::move(environment));
    }

    // Members are destroyed in reverse order, so declaring the folder first keeps it on disk until
    // defaults_, whose file lies inside it, is gone.
    QTemporaryDir dir_;
    std::unique_ptr<foundation::Defaults> defaults_;
    FakeVolumes volumes_;
    QList<LibraryRegistry::Alert> alerts_;
};

// --- Value types -----------------------------------------------------------

TEST(KnownListTest, encodesTheStoredFormExactly)
{
    // The bookmark's length is passed explicitly because its bytes are raw data, not text. The
    // first entry has none, to show that the key is then left out instead of being written as
    // null.
    const QList<KnownLibrary> list{
        {idA, QStringLiteral("Shop"), QStringLiteral("/data/Shop.tallyworth"), {}},
        {idB, QStringLiteral("Home"), QStringLiteral("/x/Home.tallyworth"), QByteArray("\x01\x02", 2)}};
    // Comparing bytes, not parsed JSON, fixes the key order, the upper-case ids without braces and
    // the slashes escaped as "\/". The bookmark is Base64: bytes 01 02 split into the six-bit
    // values 0, 16 and 8, which give "AQI" and one "=" of padding.
    EXPECT_EQ(KnownList::encode(list),
              QByteArray(R"([{"id":"6F1C1E0A-0B6B-4A52-9D4C-1B2A3C4D5E6F","name":"Shop","path":"\/data\/)"
                         R"(Shop.tallyworth"},{"id":"0A0B0C0D-1111-4222-8333-444455556666","name":"Home",)"
                         R"("path":"\/x\/Home.tallyworth","bookmark":"AQI="}])"));
    const KnownList::Decoded back = KnownList::decode(KnownList::encode(list));
    EXPECT_EQ(back.entries, list);
    EXPECT_FALSE(back.damaged);
}

TEST(KnownListTest, decodesElementByElement)
{
    struct Case {
        const char* json;
        int entries;
        int skipped;
        bool damaged;
    };
    // An element is taken whole or skipped whole: a bad id, a missing name, a wrong JSON type or
    // an undecodable bookmark each drop it and leave its neighbours alone. Unknown keys such as
    // "extra" do no harm. In the third row all four elements fail, so skipped is 4. Input that
    // isn't an array counts as damaged with nothing skipped, so a skipped count of 0 doesn't mean
    // the value was good; an empty array is good.
    const Case cases[] = {
        {R"([{"id":"6f1c1e0a-0b6b-4a52-9d4c-1b2a3c4d5e6f","name":"A","path":"/a","extra":[1]}])", 1, 0,
         false},
        {R"([{"id":"nope","name":"A","path":"/a"},{"id":"6F1C1E0A-0B6B-4A52-9D4C-1B2A3C4D5E6F","name":"B","path":"/b"}])",
         1, 1, true},
        {R"([{"id":"6F1C1E0A-0B6B-4A52-9D4C-1B2A3C4D5E6F","path":"/a"},7,null,"x"])", 0, 4, true},
        {R"([{"id":"6F1C1E0A-0B6B-4A52-9D4C-1B2A3C4D5E6F","name":"A","path":"/a","bookmark":"%%"}])", 0, 1,
         true},
        {R"({"id":"6F1C1E0A-0B6B-4A52-9D4C-1B2A3C4D5E6F"})", 0, 0, true},
        {"not json", 0, 0, true},
        {"[]", 0, 0, false},
    };
    for (const Case& c : cases) {
        const KnownList::Decoded decoded = KnownList::decode(QByteArray(c.json));
        EXPECT_EQ(decoded.entries.size(), c.entries) << c.json;
        EXPECT_EQ(decoded.skipped, c.skipped) << c.json;
        EXPECT_EQ(decoded.damaged, c.damaged) << c.json;
    }
    const auto first = KnownList::decode(QByteArray(cases[0].json));
    EXPECT_EQ(first.entries.front().id, idA);
    EXPECT_FALSE(first.entries.front().bookmark.has_value());
}

TEST(LibraryRefTest, codesAsOneKeyObjects)
{
    // The single key names the case and its object holds the payload, with "_0" for the file's id.
    // Decoding accepts the id in either letter case, but encoding writes upper case.
    EXPECT_EQ(*foundation::json::encode(LibraryRef::main()), QByteArray(R"({"main":{}})"));
    EXPECT_EQ(*foundation::json::encode(LibraryRef::file(idA)),
              QByteArray(R"({"file":{"_0":"6F1C1E0A-0B6B-4A52-9D4C-1B2A3C4D5E6F"}})"));
    EXPECT_EQ(
        *foundation::json::decode<LibraryRef>(R"({"file":{"_0":"6f1c1e0a-0b6b-4a52-9d4c-1b2a3c4d5e6f"}})"),
        LibraryRef::file(idA));
    EXPECT_EQ(*foundation::json::decode<LibraryRef>(R"({"main":{}})"), LibraryRef::main());
    // In turn: two keys at once, an unknown case, an id that doesn't parse, and an array where an
    // object is needed.
    for (const char* bad : {R"({"main":{},"file":{}})", R"({"other":{}})", R"({"file":{"_0":"x"}})", "[]"})
        EXPECT_FALSE(foundation::json::decode<LibraryRef>(QByteArray(bad)).ok()) << bad;
    EXPECT_EQ(LibraryIdentifier::defaultsSuffix(LibraryRef::file(idA)),
              QStringLiteral(".6F1C1E0A-0B6B-4A52-9D4C-1B2A3C4D5E6F"));
    EXPECT_EQ(LibraryIdentifier::defaultsSuffix(LibraryRef::main()), QString());
    EXPECT_FALSE(LibraryIdentifier::uuid(u"main").has_value());
    // QUuid itself would accept the braces, so this parser is stricter than the constructor used
    // for idA.
    EXPECT_FALSE(LibraryIdentifier::uuid(u"{6F1C1E0A-0B6B-4A52-9D4C-1B2A3C4D5E6F}").has_value());
}

// --- Stored state ------------------------------------------------------------

TEST_F(LibraryRegistryTest, startsEmptyWithTheDefaultMainName)
{
    auto registry = makeRegistry();
    EXPECT_TRUE(registry->known().isEmpty());
    EXPECT_EQ(registry->mainName(), QStringLiteral("Tallyworth"));
    EXPECT_TRUE(registry->sessionIDs().isEmpty());
    // The same name is still written.
    registry->setMainName(QStringLiteral("Tallyworth"));
    EXPECT_EQ(defaults_->text(QStringLiteral("libraryFiles.mainName")), QStringLiteral("Tallyworth"));
}

TEST_F(LibraryRegistryTest, rememberingReplacesByIdOrPathAndKeepsTheOrderAcrossRestarts)
{
    const QUuid idC = QUuid::createUuid();
    {
        // The inner scope destroys the first registry, so the checks below can only see what went
        // through defaults_.
        auto registry = makeRegistry();
        registry->remember({idA, QStringLiteral("A"), QStringLiteral("/p/a.tallyworth"), {}});
        registry->remember({idB, QStringLiteral("B"), QStringLiteral("/p/b.tallyworth"), {}});
        registry->remember({idC, QStringLiteral("C"), QStringLiteral("/p/a.tallyworth"), {}}); // A's path
        registry->remember({idB, QStringLiteral("B2"), QStringLiteral("/q/b.tallyworth"), {}});
    }
    // Four calls leave two entries. C took the place of A because their paths match, though the
    // ids differ; B2 took the place of B because the ids match, though the paths differ. The
    // result is B2, then C.
    auto registry = makeRegistry();
    ASSERT_EQ(registry->known().size(), 2);
    EXPECT_EQ(registry->known()[0],
              (KnownLibrary{idB, QStringLiteral("B2"), QStringLiteral("/q/b.tallyworth"), {}}));
    EXPECT_EQ(registry->known()[1].id, idC);

    registry->removeFromList(idC);
    ASSERT_EQ(registry->known().size(), 1);
    registry->removeFromList(QUuid::createUuid()); // unknown: the list is stored again
    EXPECT_EQ(KnownList::decode(*defaults_->bytes(QStringLiteral("libraryFiles.known"))).entries,
              registry->known());
}

TEST_F(LibraryRegistryTest, aDamagedStoredListKeepsItsGoodEntriesAndItsRawValue)
{
    // The second element has a number for an id and no name, so decoding drops it and keeps the
    // first.
    const QByteArray stored(
        R"([{"id":"6F1C1E0A-0B6B-4A52-9D4C-1B2A3C4D5E6F","name":"A","path":"/a"},{"id":7}])");
    defaults_->setValue(QStringLiteral("libraryFiles.known"), stored);
    auto registry = makeRegistry();
    ASSERT_EQ(registry->known().size(), 1);
    EXPECT_EQ(registry->known().front().name, QStringLiteral("A"));
    EXPECT_FALSE(defaults_->contains(QStringLiteral("libraryFiles.known.backup"))) << "nothing written yet";

    registry->remember({idB, QStringLiteral("B"), QStringLiteral("/b"), {}});
    // The backup is the raw value, bad element included, because the rewrite of the main key keeps
    // only what could be decoded. The new list has two entries: the surviving A and the added B.
    EXPECT_EQ(defaults_->bytes(QStringLiteral("libraryFiles.known.backup")), stored);
    EXPECT_EQ(KnownList::decode(*defaults_->bytes(QStringLiteral("libraryFiles.known"))).entries.size(), 2);

    // Only the first rewrite keeps the old value.
    registry->remember({idA, QStringLiteral("A2"), QStringLiteral("/a"), {}});
    // Were the backup taken again here, the already cleaned list would overwrite the only copy of
    // the damaged value.
    EXPECT_EQ(defaults_->bytes(QStringLiteral("libraryFiles.known.backup")), stored);
}

TEST_F(LibraryRegistryTest, uniqueNamesIgnoreCaseAndCountTheMainLibrary)
{
    auto registry = makeRegistry();
    registry->remember({idA, QStringLiteral("household copy"), QStringLiteral("/a"), {}});
    registry->remember({idB, QStringLiteral("Household Copy 2"), QStringLiteral("/b"), {}});
    // "Household copy" and "Household copy 2" are both taken once case is ignored, so the first
    // free number is 3. The result keeps the caller's spelling, not that of the entry it collided
    // with.
    EXPECT_EQ(registry->uniqueName(QStringLiteral("Household copy")), QStringLiteral("Household copy 3"));
    // No entry in the list has this name; it collides with the main library's default name.
    EXPECT_EQ(registry->uniqueName(QStringLiteral("TALLYWORTH")), QStringLiteral("TALLYWORTH 2"));
    EXPECT_EQ(registry->uniqueName(QStringLiteral("Shop")), QStringLiteral("Shop"));
}

TEST_F(LibraryRegistryTest, libraryNamesComeFromTheListOrAreEmpty)
{
    auto registry = makeRegistry();
    registry->remember({idA, QStringLiteral("Shop"), QStringLiteral("/a"), {}});
    // An empty id stands for the main library, while an id that isn't in the list gives an empty
    // name, as idB does below.
    EXPECT_EQ(registry->libraryName(std::nullopt), QStringLiteral("Tallyworth"));
    EXPECT_EQ(registry->libraryName(idA), QStringLiteral("Shop"));
    EXPECT_EQ(registry->libraryName(idB), QString());
    // Names are trimmed before they are stored. One that is blank after trimming is ignored and
    // the earlier name stays, as the second rename shows.
    registry->renameLibrary(LibraryRef::main(), QStringLiteral("  Home \n"));
    EXPECT_EQ(registry->mainName(), QStringLiteral("Home"));
    registry->renameLibrary(LibraryRef::main(), QStringLiteral(" \t\n"));
    EXPECT_EQ(registry->mainName(), QStringLiteral("Home"));
}

// --- Texts -------------------------------------------------------------------

TEST(LibraryTextsTest, versionAndFailureTexts)
{
    EXPECT_EQ(LibraryRegistry::appVersionText(QStringLiteral("3.1"), QStringLiteral("412")),
              QStringLiteral("3.1 (412)"));
    EXPECT_EQ(LibraryRegistry::appVersionText(QStringLiteral("3.1"), std::nullopt),
              QStringLiteral("3.1 (?)"));
    EXPECT_EQ(LibraryRegistry::appVersionText(std::nullopt, std::nullopt), QStringLiteral("? (?)"));
    using core::LibraryFile::OpenError;
    EXPECT_EQ(LibraryRegistry::openFailureText(OpenError::notALibrary()),
              QStringLiteral("It isn’t a Tallyworth library, or it is damaged."));
    // Two different versions give the same text, so the number never reaches the user.
    for (qint64 version : {2, 99})
        EXPECT_EQ(
            LibraryRegistry::openFailureText(OpenError::newerFormat(version)),
            QStringLiteral("It was made by a newer version of Tallyworth. Update Tallyworth to open it."));
}

// --- Locations -----------------------------------------------------------------

TEST(LibraryVolumesTest, networkFileSystemsByType)
{
    // "NFS4" shows that case is ignored. A "fuse." prefix doesn't settle the matter by itself:
    // fuse.sshfs is a network type, but fuse.encfs in the list below is not.
    for (const char* type : {"nfs", "nfs4", "cifs", "smb3", "NFS4", "fuse.sshfs", "fuse.smbnetfs", "9p"})
        EXPECT_TRUE(LibraryVolumes::isNetworkType(type)) << type;
    for (const char* type : {"ext4", "btrfs", "xfs", "tmpfs", "vfat", "fuse.encfs", "overlay", ""})
        EXPECT_FALSE(LibraryVolumes::isNetworkType(type)) << type;
}

TEST_F(LibraryRegistryTest, aFolderNotMadeYetIsOnTheVolumeOfTheFolderAboveIt)
{
    // This test asks the real system, not the fake. The type depends on the machine, so the
    // results are compared with each other and not with a fixed name.
    const LibraryVolumes& system = LibraryVolumes::system();
    const std::optional<QByteArray> here = system.fileSystemType(dir_.path());
    ASSERT_TRUE(here.has_value());
    // None of the folders "not", "made" and "yet" exists, so the answer has to come from the
    // nearest folder above that does, which is dir_.
    EXPECT_EQ(system.fileSystemType(dir_.filePath(QStringLiteral("not/made/yet/Shop.tallyworth"))), here);
    EXPECT_EQ(system.isLocal(dir_.path()), !LibraryVolumes::isNetworkType(*here));
}

TEST_F(LibraryRegistryTest, networkVolumesAreRefusedAndSyncedFoldersWarnedAboutOnce)
{
    auto registry = makeRegistry();
    volumes_.types.insert(QStringLiteral("/mnt/share"), QByteArray("nfs4"));
    volumes_.types.insert(QStringLiteral("/mnt/odd"), std::nullopt);
    const QString refusal =
        QStringLiteral("Libraries can’t be kept on a network drive. Copy it to this computer first.");

    // checkLocation returns the text of a refusal, or nothing when the location is accepted. A
    // warning goes through the alert callback instead and doesn't stop the location from being
    // used.
    EXPECT_EQ(registry->checkLocation(QStringLiteral("/mnt/share/new/Shop.tallyworth")), refusal);
    // Unreadable: not refused.
    EXPECT_EQ(registry->checkLocation(QStringLiteral("/mnt/odd/Shop.tallyworth")), std::nullopt);
    EXPECT_TRUE(alerts_.isEmpty());

    // Synced and on a network drive: refused, no warning.
    volumes_.types.insert(QStringLiteral("/net"), QByteArray("cifs"));
    // This path would also count as synced. The refusal has to come first, or the one warning
    // would be used up on a library that can't be kept there anyway.
    EXPECT_EQ(registry->checkLocation(QStringLiteral("/net/u/Library/CloudStorage/D/S.tallyworth")), refusal);
    EXPECT_TRUE(alerts_.isEmpty());

    EXPECT_EQ(registry->checkLocation(QStringLiteral("/home/u/Library/Mobile Documents/x/S.tallyworth")),
              std::nullopt);
    ASSERT_EQ(alerts_.size(), 1);
    EXPECT_EQ(alerts_.front().message,
              QStringLiteral("This library is in a folder that syncs to other devices"));
    // The flag lives in the defaults and not just in the registry, so it outlasts this registry
    // object.
    EXPECT_TRUE(defaults_->boolean(QStringLiteral("libraryFiles.syncedFolderWarned")).value_or(false));
    EXPECT_EQ(registry->checkLocation(QStringLiteral("/home/u/Library/CloudStorage/D/T.tallyworth")),
              std::nullopt);
    EXPECT_EQ(alerts_.size(), 1) << "the flag is shared";
}

// The sync clients of this system are known by what they leave at the root
// of what they keep; a library in such a folder is warned about once.
TEST_F(LibraryRegistryTest, foldersThatLinuxSyncClientsKeepAreWarnedAbout)
{
    const QString root = dir_.filePath(QStringLiteral("clients"));
    const QString config = dir_.filePath(QStringLiteral("config"));
    const QString home = dir_.filePath(QStringLiteral("home"));
    // QFile::open doesn't create missing folders, hence mkpath first. A failed ASSERT_TRUE in here
    // returns from the lambda only; the test is marked as failed but runs on.
    const auto touch = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    touch(root + QStringLiteral("/Dropbox/.dropbox"));
    QDir().mkpath(root + QStringLiteral("/DropboxCache/.dropbox.cache"));
    touch(root + QStringLiteral("/Nextcloud/.sync_3f2a9c.db"));
    touch(root + QStringLiteral("/ownCloud/._sync_0a1b2c.db"));
    QDir().mkpath(root + QStringLiteral("/Synced/.stfolder"));
    // An ordinary file, so nothing inside this folder marks it as synced. It can be recognised
    // only through the sync_dir setting written below.
    touch(root + QStringLiteral("/OneDriveCustom/readme.txt"));
    QDir().mkpath(root + QStringLiteral("/Plain/Deep"));
    QDir().mkpath(config + QStringLiteral("/onedrive"));
    {
        // The block closes the file, and so flushes it, before syncedClientOf needs to read it.
        QFile file(config + QStringLiteral("/onedrive/config"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# the client's settings\nsync_dir = \"" + root.toUtf8() + "/OneDriveCustom\"\n");
    }
    // The markers sit at the root of a synced folder, so deeper folders such as Dropbox/Taxes/2025
    // are found by looking upwards, even though they were never created. ownCloud's marker is
    // reported as Nextcloud. GoogleDrive has no marker at all and is known by its file system
    // type. OneDriveCustomer only begins like the configured OneDriveCustom, so it must not match:
    // paths are compared by whole folder names.
    const struct {
        QString folder;
        std::optional<QByteArray> type;
        std::optional<QString> client;
    } cases[] = {
        {root + QStringLiteral("/Dropbox/Taxes/2025"), QByteArray("ext4"), QStringLiteral("Dropbox")},
        {root + QStringLiteral("/DropboxCache"), QByteArray("ext4"), QStringLiteral("Dropbox")},
        {root + QStringLiteral("/Nextcloud/Receipts"), QByteArray("ext4"), QStringLiteral("Nextcloud")},
        {root + QStringLiteral("/ownCloud"), QByteArray("ext4"), QStringLiteral("Nextcloud")},
        {root + QStringLiteral("/Synced/Shop"), QByteArray("btrfs"), QStringLiteral("Syncthing")},
        {root + QStringLiteral("/OneDriveCustom/Library"), QByteArray("ext4"), QStringLiteral("OneDrive")},
        {home + QStringLiteral("/GoogleDrive"), QByteArray("fuse.google-drive-ocamlfuse"),
         QStringLiteral("Google Drive")},
        {home + QStringLiteral("/OneDrive"), QByteArray("fuse.onedriver"), QStringLiteral("OneDrive")},
        {root + QStringLiteral("/Plain/Deep"), QByteArray("ext4"), std::nullopt},
        {root + QStringLiteral("/OneDriveCustomer"), QByteArray("ext4"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        EXPECT_EQ(LibraryVolumes::syncedClientOf(c.folder, config, home, c.type), c.client);
    }
    // The client's default folder once it is set up, "~" being the home.
    QFile::remove(config + QStringLiteral("/onedrive/config"));
    // The config/onedrive folder is still there, but without a config file no sync_dir is set, so
    // OneDrive in the home folder counts. The plain ext4 type rules out a match by file system.
    EXPECT_EQ(LibraryVolumes::syncedClientOf(home + QStringLiteral("/OneDrive/x"), config, home,
                                             QByteArray("ext4")),
              QStringLiteral("OneDrive"));

    auto registry = makeRegistry();
    // The plain folder is checked before the synced one, while no warning has been given yet. In
    // the other order, the warn-once flag alone would keep it silent and the check would prove
    // nothing.
    EXPECT_EQ(registry->checkLocation(root + QStringLiteral("/Plain/Deep/Shop.tallyworth")), std::nullopt);
    EXPECT_TRUE(alerts_.isEmpty());
    EXPECT_EQ(registry->checkLocation(root + QStringLiteral("/Synced/Shop/Shop.tallyworth")), std::nullopt);
    ASSERT_EQ(alerts_.size(), 1);
    EXPECT_EQ(alerts_.front().message,
              QStringLiteral("This library is in a folder that syncs to other devices"));
}

} // namespace
} // namespace qb::app
