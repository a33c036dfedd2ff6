// Library files on disk: opening, sessions, new libraries, copies, renames,
// the Trash and the services for agents, each checked on disk.
#include "Quillbin/Libraries/LibraryRegistry.h"
#include "Quillbin/Libraries/ServiceHooks.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Storage/LibraryBackup.h"
#include "QBCore/Storage/LibraryStore.h"
#include "QBCore/Storage/PendingRestore.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "QtPrinting.h"
#include "SqliteShell.h"
#include "WidgetApplication.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <unistd.h>

namespace qb::app {
namespace {

using core::LibraryFile::CopyContents;

// Expected wherever the recorded path of a library leads nowhere: as the failure of a session, as
// the error given to agents and in the alert of the directory hooks.
const QString cantFind = QStringLiteral(
    "Tallyworth can’t find this library. It may have been moved or deleted, or be on a drive that isn’t "
    "connected.");
const QString notALibrary = QStringLiteral("It isn’t a Tallyworth library, or it is damaged.");

// Stands in for the query of the file system type, so a test can put a folder "on a network drive"
// without mounting one. Paths under networkFolder report nfs4 and the others ext4.
class Volumes : public LibraryVolumes {
public:
    QString networkFolder;
    std::optional<QByteArray> fileSystemType(const QString& path) const override
    {
        // The check for empty is needed because every path starts with an empty string, which
        // would turn the whole disk into a network drive.
        if (!networkFolder.isEmpty() && path.startsWith(networkFolder))
            return QByteArray("nfs4");
        return QByteArray("ext4");
    }
};

// Every entry under `folder` with its kind, mode and content, to show that
// nothing changed.
QStringList snapshot(const QString& folder)
{
    QStringList lines;
    // Hidden and System are asked for so that dot files and dangling links are listed too. Links
    // to folders are not followed.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString line = path.mid(folder.size()) + u' ' + QString::number(int(info.permissions()), 16);
        // A link is listed by its path and mode alone. Reading it would hash the file it points
        // to, which lies outside the package.
        if (info.isFile() && !info.isSymLink()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                line +=
                    u' ' + QString::fromLatin1(
                               QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        }
        lines.append(line);
    }
    // The iterator promises no order, so the lines are sorted to make two snapshots comparable.
    lines.sort();
    return lines;
}

// How many descriptors this process holds open on files under `folder`.
int openFilesUnder(const QString& folder)
{
    // Follows each link in /proc/self/fd to the file behind it and counts those below the folder.
    // The result concerns this process only, and a folder that doesn't exist gives 0.
    int count = 0;
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    for (const QFileInfo& fd :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        const QString target = fd.symLinkTarget();
        // An empty canonical path would leave "/" as the prefix and count nearly every open file.
        // The slash at the end keeps a neighbour such as "Shop.tallyworth2" from counting as part
        // of "Shop.tallyworth".
        if (!canonical.isEmpty() && target.startsWith(canonical + u'/'))
            ++count;
    }
    return count;
}

// Gives each test a home folder, a libraries folder, a settings file and a registry of its own.
// What the registry would show to a user ends up in alerts_, panels_ and opened_, where the tests
// read it. A session is opened only when a test calls openSession, since the recorded windows are
// never built.
class LibraryFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApplication();
        ASSERT_TRUE(dir_.isValid());
        // The temporary folder may itself be reached through a link. The tests compare paths with
        // those the registry records, so the root is resolved first.
        root_ = QFileInfo(dir_.path()).canonicalFilePath();
        // The Trash is the one of this home.
        savedHome_ = qgetenv("HOME");
        // A variable that isn't set comes back as a null array, which TearDown tells apart from
        // one that is set but empty.
        savedData_ = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", QFile::encodeName(root_));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root_ + QStringLiteral("/data")));
        QDir().mkpath(root_ + QStringLiteral("/data"));
        libraries_ = root_ + QStringLiteral("/Libraries");
        QDir().mkpath(libraries_);
        defaults_ = std::make_unique<foundation::Defaults>(root_ + QStringLiteral("/Settings.json"));
        // Comes last because makeRegistry() takes the address of the settings and its callbacks
        // use the folders set above.
        registry_ = makeRegistry();
    }

    void TearDown() override
    {
        // The registry goes first, while the temporary home is still in force and the settings it
        // points to still exist.
        registry_.reset();
        qputenv("HOME", savedHome_);
        if (savedData_.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", savedData_);
    }

    // Builds a registry whose surroundings are this fixture. trashRefuses_ is read here and not
    // later, so a test that sets it has to make a new registry.
    std::unique_ptr<LibraryRegistry> makeRegistry()
    {
        LibraryRegistry::Environment environment;
        // A plain pointer: the settings have to outlive the registry.
        environment.defaults = defaults_.get();
        environment.librariesFolder = [this]() -> core::StorageResult<QString> { return libraries_; };
        environment.backupsFolder = [this]() -> core::StorageResult<QString> {
            return root_ + QStringLiteral("/Backups");
        };
        environment.appVersion = QStringLiteral("3.0 (300)");
        environment.volumes = &volumes_;
        environment.alert = [this](const LibraryRegistry::Alert& alert) { alerts_.append(alert); };
        environment.showPanel = [this](const LibraryRegistry::Panel& panel,
                                       const LibraryRegistry::PanelAnswer& answer) {
            // Answers at once, inside the call that shows the panel, with whatever panelAnswer_
            // holds at that moment. A test therefore sets the answer before it asks for the panel.
            panels_.append(panel);
            answer(panelAnswer_);
        };
        // Replaced only on request. Otherwise the member keeps its default, and the package really
        // moves into the Trash below the temporary data folder.
        if (trashRefuses_) {
            environment.moveToTrash = [](const QString&, QString* error) {
                *error = QStringLiteral("Permission denied");
                return false;
            };
        }
        auto registry = std::make_unique<LibraryRegistry>(std::move(environment));
        // No window is made. The scene and the library id are noted, and a test plays the part of
        // the window by calling openSession itself.
        registry->setOpenWindow([this](const QString& scene, const std::optional<QUuid>& value) {
            opened_.append({scene, value});
        });
        return registry;
    }

    // A library file with `receipts` receipts, made as the application makes one.
    core::LibraryFileInfo makePackage(const QString& path, const QString& name, int receipts = 0,
                                      const QString& version = QStringLiteral("3.0 (300)"))
    {
        // The checks in this helper don't stop the test, as gtest's fatal assertions need a
        // function that returns void. On failure an empty info is returned instead.
        auto made = core::LibraryFile::createLibrary(path, name, version, core::RegionProfile::generic,
                                                     foundation::Locale(QStringLiteral("en_US")), true);
        EXPECT_TRUE(made.ok());
        if (receipts > 0) {
            // The container lives only in this block, so the store is let go before the caller
            // opens the package through the registry.
            auto container = core::LibraryStore::openContainer(path, std::nullopt);
            EXPECT_TRUE(container.ok());
            // The amounts run from 1 to the number of receipts, all in EUR: three receipts are 1,
            // 2 and 3.
            for (int i = 0; i < receipts; ++i)
                (*container)
                    ->mainContext()
                    .insert(core::Receipt::make(foundation::Decimal(i + 1), QStringLiteral("EUR")));
            EXPECT_TRUE((*container)->mainContext().save().ok());
        }
        return made.ok() ? *made : core::LibraryFileInfo{};
    }

    // "Shop" in the standard folder with `receipts` receipts, known and open.
    core::LibraryFileInfo openShop(int receipts)
    {
        // The order matters: the package has to exist before openLibrary can record it, and
        // openSession refuses an id that isn't recorded.
        const auto info =
            makePackage(libraries_ + QStringLiteral("/Shop.tallyworth"), QStringLiteral("Shop"), receipts);
        registry_->openLibrary(libraries_ + QStringLiteral("/Shop.tallyworth"));
        registry_->openSession(info.libraryID);
        EXPECT_NE(registry_->session(info.libraryID), nullptr);
        return info;
    }

    QString receiptsInStore(const QString& package)
    {
        // Asks the database file directly and not a model. It therefore sees saved rows only, and
        // it counts receipts marked as deleted as long as their rows exist.
        return testsupport::sqliteShell(package + QStringLiteral("/Library.store"),
                                        QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT;"));
    }

    QString path(const QString& relative) const { return root_ + u'/' + relative; }

    QTemporaryDir dir_;
    QString root_;
    QString libraries_;
    QByteArray savedHome_;
    QByteArray savedData_;
    std::unique_ptr<foundation::Defaults> defaults_;
    Volumes volumes_;
    // Has an effect only on a registry made after it is set.
    bool trashRefuses_ = false;
    std::optional<QString> panelAnswer_;
    QList<LibraryRegistry::Alert> alerts_;
    QList<LibraryRegistry::Panel> panels_;
    // The scene and library id of each window asked for, oldest first.
    QList<std::pair<QString, std::optional<QUuid>>> opened_;
    // Declared last and so destroyed first, before the settings, the volumes and the lists that
    // its callbacks reach.
    std::unique_ptr<LibraryRegistry> registry_;
};

// --- Opening -------------------------------------------------------------------

TEST_F(LibraryFilesTest, openingAPackageRecordsItOpensItsWindowAndItsSession)
{
    const QString package = libraries_ + QStringLiteral("/Shop.tallyworth");
    // Made as if by version 2.0, so that the later check of lastWrittenBy shows that opening the
    // session wrote 3.0 into the package.
    const auto info = makePackage(package, QStringLiteral("Shop"), 3, QStringLiteral("2.0 (200)"));

    registry_->openLibrary(package);
    ASSERT_TRUE(alerts_.isEmpty());
    // One entry after openLibrary alone: recording the library and asking for its window don't
    // wait for a session.
    ASSERT_EQ(registry_->known().size(), 1);
    EXPECT_EQ(registry_->known().front(),
              (KnownLibrary{info.libraryID, QStringLiteral("Shop"), package, {}}));
    ASSERT_EQ(opened_.size(), 1);
    EXPECT_EQ(opened_.front(),
              std::make_pair(QStringLiteral("file-library"), std::optional<QUuid>(info.libraryID)));

    registry_->openSession(info.libraryID);
    LibrarySession* session = registry_->session(info.libraryID);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->name(), QStringLiteral("Shop"));
    // The suffix holds the library id, so settings stored under it differ from one library file to
    // the next.
    EXPECT_EQ(session->model().defaultsSuffix(), u'.' + LibraryIdentifier::text(info.libraryID));
    EXPECT_FALSE(session->model().remembersSort());
    EXPECT_EQ(core::LibraryFileInfo::read(package)->lastWrittenBy, QStringLiteral("3.0 (300)"));
    // The record of libraries to open again follows the sessions: the id enters when the session
    // opens and leaves when it closes.
    EXPECT_EQ(defaults_->list(QStringLiteral("libraryFiles.openAtQuit")),
              QVariantList{LibraryIdentifier::text(info.libraryID)});
    EXPECT_EQ(registry_->receiptCount(LibraryRef::file(info.libraryID)), 3);
    EXPECT_GT(openFilesUnder(package), 0) << "the session holds its store";

    // The same package again: nothing on disk changes, the entry stays first.
    const QStringList before = snapshot(package);
    registry_->openSession(info.libraryID);
    registry_->openLibrary(package);
    EXPECT_EQ(registry_->known().size(), 1);
    // The same pointer: opening a library twice must not replace a session that is in use.
    EXPECT_EQ(registry_->session(info.libraryID), session);
    EXPECT_EQ(core::LibraryFileInfo::read(package)->libraryID, info.libraryID);
    // Only the line of the information file is compared, as the session still has the store open.
    EXPECT_EQ(snapshot(package).filter(u"Info.plist"), before.filter(u"Info.plist"));

    registry_->closeFileLibrary(info.libraryID);
    EXPECT_EQ(registry_->session(info.libraryID), nullptr);
    // The snapshot can't show this; an open descriptor would mean that the store outlived its
    // session.
    EXPECT_EQ(openFilesUnder(package), 0) << "the store is closed with its session";
    EXPECT_EQ(defaults_->list(QStringLiteral("libraryFiles.openAtQuit")), QVariantList{});
}

TEST_F(LibraryFilesTest, aSessionPurgesOldDeletedReceiptsAndTakesTheReadingSettings)
{
    const QString package = path(QStringLiteral("Shop.tallyworth"));
    const auto info = makePackage(package, QStringLiteral("Shop"), 1);
    {
        // Opened in a block of its own, so the store is closed again before the session opens it.
        auto container = core::LibraryStore::openContainer(package, std::nullopt);
        ASSERT_TRUE(container.ok());
        const foundation::Date now = foundation::Date::now();
        // The two ages lie on either side of the limit: 40 days is old enough to be purged and 29
        // days isn't.
        for (double daysAgo : {40.0, 29.0}) {
            auto receipt = core::Receipt::make(foundation::Decimal(5), QStringLiteral("EUR"));
            receipt->setDeletedAt(now.addingSeconds(-daysAgo * 86'400));
            (*container)->mainContext().insert(receipt);
        }
        ASSERT_TRUE((*container)->mainContext().save().ok());
    }
    // Both settings are written before the session opens, because it takes them at that point.
    defaults_->setValue(QStringLiteral("readsAutomatically"), false);
    // The text "no" is deliberately of the wrong type. It must not be read as false, so the
    // setting stays on.
    defaults_->setValue(QStringLiteral("usesAppleIntelligence"), QStringLiteral("no"));
    registry_->openLibrary(package);
    registry_->openSession(info.libraryID);
    LibrarySession* session = registry_->session(info.libraryID);
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(session->capture().readsAutomatically());
    EXPECT_TRUE(session->capture().usesAppleIntelligence()) << "a text is no boolean";
    // Three rows were saved: one live, one deleted 40 days ago and one deleted 29 days ago. The
    // purge leaves two, and receiptCount gives 1 because it leaves out the one still marked as
    // deleted.
    EXPECT_EQ(receiptsInStore(package), QStringLiteral("2")) << "the one deleted 40 days ago is gone";
    EXPECT_EQ(registry_->receiptCount(LibraryRef::file(info.libraryID)), 1);
}

TEST_F(LibraryFilesTest, aPackageOpenedBeforeAnyWindowWaitsAndOpensInOrder)
{
    // An empty function stands for the time at launch when nothing can open a window yet.
    registry_->setOpenWindow({});
    const auto first = makePackage(path(QStringLiteral("A.tallyworth")), QStringLiteral("A"));
    const auto second = makePackage(path(QStringLiteral("B.tallyworth")), QStringLiteral("B"));
    registry_->openLibrary(path(QStringLiteral("A.tallyworth")));
    registry_->openLibrary(path(QStringLiteral("B.tallyworth")));
    // A waiting package isn't even recorded as known; that happens when it is really opened.
    EXPECT_TRUE(registry_->known().isEmpty());
    EXPECT_EQ(registry_->pendingOpen().size(), 2);

    registry_->setOpenWindow([this](const QString& scene, const std::optional<QUuid>& value) {
        opened_.append({scene, value});
    });
    // Setting the handler isn't what the test relies on to open the packages; this call empties
    // the queue, first in, first out.
    registry_->openPendingLibraries();
    EXPECT_TRUE(registry_->pendingOpen().isEmpty());
    ASSERT_EQ(opened_.size(), 2);
    EXPECT_EQ(opened_[0].second, first.libraryID);
    EXPECT_EQ(opened_[1].second, second.libraryID);
}

TEST_F(LibraryFilesTest, theSamePackageThroughALinkIsItselfAndAFinderCopyGetsAnIdentityOfItsOwn)
{
    const QString package = libraries_ + QStringLiteral("/Household.tallyworth");
    const auto info = makePackage(package, QStringLiteral("Household"), 2);
    registry_->openLibrary(package);

    // A link to the package, and a link to its folder.
    ASSERT_TRUE(QFile::link(package, path(QStringLiteral("Link.tallyworth"))));
    ASSERT_TRUE(QFile::link(libraries_, path(QStringLiteral("Shortcut"))));
    // Taken before the links are opened, so the comparison below covers both ways in.
    const QStringList before = snapshot(package);
    registry_->openLibrary(path(QStringLiteral("Link.tallyworth")));
    registry_->openLibrary(path(QStringLiteral("Shortcut/Household.tallyworth")));
    ASSERT_TRUE(alerts_.isEmpty());
    ASSERT_EQ(registry_->known().size(), 1);
    EXPECT_EQ(registry_->known().front().id, info.libraryID);
    // The path recorded is that of the package itself and not that of the link, which is how three
    // ways in end up as one entry.
    EXPECT_EQ(registry_->known().front().path, package);
    EXPECT_EQ(snapshot(package), before) << "nothing written into the package";

    // Copies made in the file manager: same id, the original still there.
    QDir().mkpath(path(QStringLiteral("Elsewhere")));
    const QString copy = path(QStringLiteral("Elsewhere/Household.tallyworth"));
    const QString named = path(QStringLiteral("Household copy.tallyworth"));
    // cp -R copies the information file as well, so each copy starts with the id of the original.
    for (const QString& target : {copy, named})
        ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-R"), package, target}), 0);

    registry_->openLibrary(copy);
    const auto copied = core::LibraryFileInfo::read(copy);
    // The id is already recorded for a package that still exists, so this one has to be a copy and
    // gets a new id. If the recorded package were gone, the same id would mean a move, as the next
    // test shows.
    EXPECT_NE(copied->libraryID, info.libraryID);
    EXPECT_EQ(copied->name, QStringLiteral("Household copy"));
    registry_->openLibrary(named);
    const auto second = core::LibraryFileInfo::read(named);
    EXPECT_NE(second->libraryID, info.libraryID);
    EXPECT_NE(second->libraryID, copied->libraryID);
    // The package is called "Household copy", but the first copy already took that name in the
    // list, so this one is numbered.
    EXPECT_EQ(second->name, QStringLiteral("Household copy 2"));
    EXPECT_EQ(receiptsInStore(named), QStringLiteral("2"));
    EXPECT_EQ(registry_->known().size(), 3);
    // Of the three packages the original is the one that keeps the id; giving it a new one would
    // cut it off from its entry.
    EXPECT_EQ(core::LibraryFileInfo::read(package)->libraryID, info.libraryID);
}

TEST_F(LibraryFilesTest, aMovedPackageKeepsItsIdentity)
{
    const QString package = libraries_ + QStringLiteral("/Shop.tallyworth");
    const auto info = makePackage(package, QStringLiteral("Shop"));
    registry_->openLibrary(package);
    const QString moved = path(QStringLiteral("Shop.tallyworth"));
    // Moved behind the registry's back, so the entry still names the old path.
    ASSERT_TRUE(QDir().rename(package, moved));

    // The session goes by the recorded path and doesn't search for the package, so it fails until
    // the package is opened at its new place.
    registry_->openSession(info.libraryID);
    EXPECT_EQ(registry_->failure(info.libraryID), cantFind);

    registry_->openLibrary(moved);
    EXPECT_EQ(core::LibraryFileInfo::read(moved)->libraryID, info.libraryID);
    // Still one entry: the known id with nothing at its old path updates the entry instead of
    // adding another.
    ASSERT_EQ(registry_->known().size(), 1);
    EXPECT_EQ(registry_->known().front().path, moved);
    registry_->openSession(info.libraryID);
    EXPECT_NE(registry_->session(info.libraryID), nullptr);
    // The earlier failure has to be cleared by the successful opening, or the library would still
    // be reported as not found.
    EXPECT_FALSE(registry_->failure(info.libraryID).has_value());
}

// A package is damaged or hostile in one way; opening it fails with the
// given text and leaves the disk as it was.
struct DamagedCase {
    // Also the file name of the package, and so the name that the alert has to quote.
    const char* name;
    // Called with a complete package, so each case spoils one thing and leaves the rest valid.
    std::function<void(const QString& package)> damage;
    QString text;
};

// Both ways in are tried on each package. openSession reports through failure() and openLibrary
// through an alert, and both have to give the same text.
TEST_F(LibraryFilesTest, aDamagedOrHostilePackageFailsWithItsTextAndChangesNothing)
{
    const auto writeFile = [](const QString& file, const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    };
    // Makes an information file whose Name is the entity &name;, which "extra" has to declare. The
    // cases with entities differ only in that declaration, and the newer format replaces the
    // entity with plain text.
    const auto info = [](const QString& extra, const QString& version = QStringLiteral("1")) {
        return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + extra +
                QStringLiteral("<plist version=\"1.0\"><dict><key>FormatVersion</key><integer>") + version +
                QStringLiteral("</integer><key>LibraryID</key><string>6F1C1E0A-0B6B-4A52-9D4C-1B2A3C4D5E6F"
                               "</string><key>Name</key><string>&name;</string><key>CreatedAt</key><date>"
                               "2025-01-01T00:00:00Z</date></dict></plist>"))
            .toUtf8();
    };
    const std::vector<DamagedCase> cases{
        {"no information file", [](const QString& p) { QFile::remove(p + QStringLiteral("/Info.plist")); },
         notALibrary},
        {"garbage information file",
         [&](const QString& p) { writeFile(p + QStringLiteral("/Info.plist"), QByteArray(5000, '\xff')); },
         notALibrary},
        {"external entity",
         [&](const QString& p) {
             // A parser that resolved this entity would make the content of a file outside the
             // package the name of the library.
             writeFile(
                 p + QStringLiteral("/Info.plist"),
                 info(QStringLiteral("<!DOCTYPE plist [<!ENTITY name SYSTEM \"file:///etc/passwd\">]>")));
         },
         notALibrary},
        {"entity expansion",
         [&](const QString& p) {
             // Fully expanded the name would be 10 times 10, so 100 characters. The package is
             // refused although that is small, so the refusal doesn't depend on the size of the
             // result.
             writeFile(p + QStringLiteral("/Info.plist"),
                       info(QStringLiteral("<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY name "
                                           "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>")));
         },
         notALibrary},
        {"huge information file",
         [&](const QString& p) { writeFile(p + QStringLiteral("/Info.plist"), QByteArray(3 << 20, ' ')); },
         notALibrary},
        {"newer format",
         [&](const QString& p) {
             QByteArray bytes = info({}, QStringLiteral("7"));
             // Without this the undeclared entity would make the file unreadable, and the case
             // would never get as far as the format version.
             bytes.replace("&name;", "Shop");
             writeFile(p + QStringLiteral("/Info.plist"), bytes);
         },
         QStringLiteral("It was made by a newer version of Tallyworth. Update Tallyworth to open it.")},
        {"store is a link",
         [](const QString& p) {
             // The real store has to go first, because QFile::link doesn't replace a file that
             // exists.
             QFile::remove(p + QStringLiteral("/Library.store"));
             QFile::link(QStringLiteral("/etc/passwd"), p + QStringLiteral("/Library.store"));
         },
         notALibrary},
        {"no store", [](const QString& p) { QFile::remove(p + QStringLiteral("/Library.store")); },
         notALibrary},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString package = path(QString::fromLatin1(c.name) + QStringLiteral(".tallyworth"));
        const auto made = makePackage(package, QStringLiteral("Shop"), 1);
        // Records the entry directly instead of opening the package, so the damage is already
        // there at the first opening.
        registry_->remember({made.libraryID, QStringLiteral("Shop"), package, {}});
        c.damage(package);
        // Taken after the damage: the comparison is about what the registry does and not about
        // what the case did.
        const QStringList before = snapshot(package);
        alerts_.clear();

        registry_->openSession(made.libraryID);
        EXPECT_EQ(registry_->session(made.libraryID), nullptr);
        EXPECT_EQ(registry_->failure(made.libraryID), c.text);

        registry_->openLibrary(package);
        ASSERT_EQ(alerts_.size(), 1);
        // The title quotes the name of the package file, "no store" for example, and not "Shop",
        // which a damaged information file couldn't supply.
        EXPECT_EQ(alerts_.front(),
                  (LibraryRegistry::Alert{
                      QStringLiteral("“%1” can’t be opened.").arg(QString::fromLatin1(c.name)), c.text}));
        // Compared after both attempts, so neither may repair, replace or add anything.
        EXPECT_EQ(snapshot(package), before);
    }
}

TEST_F(LibraryFilesTest, aDamagedOrForeignStoreFailsWithTheStoresWordsAndChangesNothing)
{
    // Here the information file stays intact. openLibrary therefore succeeds, and the fault comes
    // to light only when the session opens the store.
    const std::vector<std::pair<const char*, std::function<void(const QString& store)>>> cases{
        {"garbage",
         [](const QString& store) {
             // Starts like the header of an SQLite file and goes on with bytes that make no
             // database, so a look at the first letters isn't enough to accept it.
             QFile file(store);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(QByteArray("SQLite format 3") + QByteArray(4096, '\x7f'));
         }},
        {"foreign database",
         [](const QString& store) {
             // A valid database with a table of the right name but the wrong columns. Finding
             // ZRECEIPT must not be enough to treat it as a library.
             QFile::remove(store);
             testsupport::sqliteShell(
                 store, QStringLiteral("CREATE TABLE ZRECEIPT(x); INSERT INTO ZRECEIPT VALUES(1);"));
         }},
        {"empty file",
         [](const QString& store) {
             // SQLite takes a file of length zero for a new database. Without a check it could be
             // opened and filled, and lost content would look like an empty library.
             QFile file(store);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
         }},
    };
    for (const auto& [name, damage] : cases) {
        SCOPED_TRACE(name);
        const QString package = path(QString::fromLatin1(name) + QStringLiteral(".tallyworth"));
        const auto made = makePackage(package, QStringLiteral("Shop"), 1);
        registry_->openLibrary(package);
        damage(package + QStringLiteral("/Library.store"));
        const QStringList before = snapshot(package);

        registry_->openSession(made.libraryID);
        EXPECT_EQ(registry_->session(made.libraryID), nullptr);
        ASSERT_TRUE(registry_->failure(made.libraryID).has_value());
        // The wording comes from the store and varies with the damage, so the test asks only that
        // there is some.
        EXPECT_FALSE(registry_->failure(made.libraryID)->isEmpty());
        EXPECT_EQ(snapshot(package), before);
    }
}

// A package from elsewhere whose store holds a trigger (one that never ends,
// or one that refuses every save) or a view is refused, saying why.
TEST_F(LibraryFilesTest, aStoreHoldingATriggerOrAViewIsRefusedSayingWhyAndChangesNothing)
{
    // "named" is the part of the message that has to give both the kind and the name of the object
    // found, so that the user learns what was in the way.
    const struct {
        const char* name;
        const char* sql;
        const char* named;
    } cases[] = {
        {"recursive trigger",
         "CREATE TRIGGER spin AFTER UPDATE ON ZRECEIPT BEGIN SELECT x FROM (WITH RECURSIVE c(x) AS (SELECT 1 "
         "UNION ALL SELECT x + 1 FROM c) SELECT x FROM c) WHERE x < 0; END;",
         "trigger “spin”"},
        {"raising trigger",
         "CREATE TRIGGER refuse BEFORE INSERT ON ZRECEIPT BEGIN SELECT RAISE(ABORT, 'no'); END;",
         "trigger “refuse”"},
        {"view", "CREATE VIEW ZTOTALS AS SELECT COUNT(*) FROM ZRECEIPT;", "view “ZTOTALS”"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString package = path(QString::fromLatin1(c.name) + QStringLiteral(".tallyworth"));
        const auto made = makePackage(package, QStringLiteral("Shop"), 1);
        registry_->openLibrary(package);
        // Added after openLibrary and before the session, so the store is otherwise one that the
        // application made itself.
        testsupport::sqliteShell(package + QStringLiteral("/Library.store"), QString::fromUtf8(c.sql));
        const QStringList before = snapshot(package);

        registry_->openSession(made.libraryID);
        EXPECT_EQ(registry_->session(made.libraryID), nullptr);
        const std::optional<QString> failure = registry_->failure(made.libraryID);
        ASSERT_TRUE(failure.has_value());
        // Only the fixed beginning is compared; the object itself follows in the parentheses and
        // is checked separately.
        EXPECT_TRUE(
            failure->startsWith(QStringLiteral("The library holds database triggers or views that "
                                               "Tallyworth doesn’t make. They could stop or change its "
                                               "saves, so it wasn’t opened (")))
            << failure->toStdString();
        EXPECT_TRUE(failure->contains(QString::fromUtf8(c.named))) << failure->toStdString();
        EXPECT_EQ(snapshot(package), before);
    }
}

TEST_F(LibraryFilesTest, sessionsRefuseNetworkDrivesAndUnknownLibraries)
{
    const QString package = path(QStringLiteral("Share/Shop.tallyworth"));
    const auto made = makePackage(package, QStringLiteral("Shop"));
    registry_->remember({made.libraryID, QStringLiteral("Shop"), package, {}});
    // Set only after the package has been made and recorded, so its place is the one reason left
    // for the refusal.
    volumes_.networkFolder = path(QStringLiteral("Share"));

    registry_->openSession(made.libraryID);
    EXPECT_EQ(registry_->failure(made.libraryID),
              QStringLiteral("Libraries can’t be kept on a network drive. Copy it to this computer first."));
    registry_->openLibrary(package);
    ASSERT_EQ(alerts_.size(), 1);
    EXPECT_EQ(alerts_.front().message, QStringLiteral("“Shop” can’t be opened."));

    // An id that was never recorded. The failure is kept under that id all the same, so a window
    // that asks for such a library has a text to show.
    const QUuid unknown = QUuid::createUuid();
    registry_->openSession(unknown);
    EXPECT_EQ(registry_->failure(unknown),
              QStringLiteral("This library is no longer in the Libraries list. Open "
                             "it again with File > Open Library."));
}

TEST_F(LibraryFilesTest, aRestoreRequestNamingABackupElsewhereIsRefused)
{
    const QString package = path(QStringLiteral("Shop.tallyworth"));
    // Two receipts here and five in the other library, so the count at the end tells which of the
    // two the store holds.
    const auto made = makePackage(package, QStringLiteral("Shop"), 2);
    registry_->openLibrary(package);
    // A backup of another library, outside this library's own backups.
    const QString other = path(QStringLiteral("Other.tallyworth"));
    makePackage(other, QStringLiteral("Other"), 5);
    const auto backup = core::LibraryBackup::createBackup(
        other, path(QStringLiteral("Loose")), core::LibraryBackup::Kind::manual, foundation::Date::now());
    ASSERT_TRUE(backup.ok());
    // The request itself is accepted. Whether the backup belongs to this library is judged only
    // when the library is opened.
    ASSERT_TRUE(core::LibraryBackup::requestRestoreOfLibraryFile(backup->path, package, qint32(::getpid()),
                                                                 foundation::Date::now())
                    .ok());

    registry_->openSession(made.libraryID);
    ASSERT_NE(registry_->session(made.libraryID), nullptr) << "the library opens as it is";
    // The refusal doesn't stop the session: the library opens unchanged, and the reason is given
    // as a message beside it.
    EXPECT_TRUE(registry_->restoreMessage(made.libraryID)
                    ->startsWith(QStringLiteral(
                        "The backup could not be restored, so the library was not changed. ")));
    EXPECT_EQ(receiptsInStore(package), QStringLiteral("2"));
    // The refused request is gone as well, otherwise it would come up again at every opening.
    EXPECT_FALSE(core::LibraryBackup::pendingRestoreOfLibraryFile(package).has_value());
}

TEST_F(LibraryFilesTest, aRestoreOfTheLibrarysOwnBackupIsCarriedOutAtOpen)
{
    const QString package = path(QStringLiteral("Shop.tallyworth"));
    const auto made = makePackage(package, QStringLiteral("Shop"), 2);
    registry_->openLibrary(package);
    // The folder comes from the library id and the same "Backups" folder that makeRegistry()
    // names. That is what makes this backup the library's own, unlike the one in "Loose" above.
    const QString own =
        core::LibraryBackup::backupsFolderOfLibraryFile(made.libraryID, path(QStringLiteral("Backups")));
    const auto backup = core::LibraryBackup::createBackup(package, own, core::LibraryBackup::Kind::manual,
                                                          foundation::Date::now());
    ASSERT_TRUE(backup.ok());
    // Empties the store after the backup was made. A count of 2 at the end can then come only from
    // the restore.
    testsupport::sqliteShell(package + QStringLiteral("/Library.store"),
                             QStringLiteral("DELETE FROM ZRECEIPT;"));
    ASSERT_TRUE(core::LibraryBackup::requestRestoreOfLibraryFile(backup->path, package, qint32(::getpid()),
                                                                 foundation::Date::now())
                    .ok());

    registry_->openSession(made.libraryID);
    ASSERT_NE(registry_->session(made.libraryID), nullptr);
    // The state before the restore, here the emptied store, is itself kept as a backup, and the
    // message names it.
    EXPECT_TRUE(registry_->restoreMessage(made.libraryID)
                    ->startsWith(QStringLiteral(
                        "The backup was restored. The library as it was before is kept as the backup “")));
    EXPECT_EQ(receiptsInStore(package), QStringLiteral("2"));
}

// --- Creating and copying ----------------------------------------------------------

TEST_F(LibraryFilesTest, newLibrariesFromThePanelAndForImports)
{
    panelAnswer_ = libraries_ + QStringLiteral("/Shop.tallyworth");
    registry_->showNewLibraryPanel();
    ASSERT_EQ(panels_.size(), 1);
    EXPECT_EQ(panels_.front().title, QStringLiteral("New Library"));
    EXPECT_EQ(panels_.front().proposedName, QStringLiteral("New Library"));
    EXPECT_EQ(panels_.front().startFolder, libraries_);
    ASSERT_TRUE(alerts_.isEmpty());
    // Read back from disk, so this also shows that a package was made at the place the panel gave.
    // The library takes its name from the file name.
    const auto info = core::LibraryFileInfo::read(*panelAnswer_);
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->name, QStringLiteral("Shop"));
    EXPECT_EQ(registry_->known().front().id, info->libraryID);
    EXPECT_EQ(opened_.back().second, info->libraryID);
    EXPECT_NE(testsupport::sqliteShell(*panelAnswer_ + QStringLiteral("/Library.store"),
                                       QStringLiteral("SELECT COUNT(*) FROM ZRECEIPTCATEGORY;")),
              QStringLiteral("0"))
        << "default categories seeded";

    // Something already there.
    registry_->newLibrary(*panelAnswer_);
    ASSERT_EQ(alerts_.size(), 1);
    EXPECT_EQ(alerts_.front().message, QStringLiteral("The library couldn’t be created."));
    // The failed attempt must leave no second entry behind.
    EXPECT_EQ(registry_->known().size(), 1);

    // An import's library: numbered package, its own name, no categories, session open.
    opened_.clear();
    LibrarySession* session = registry_->createLibrary(QStringLiteral("Shop"));
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->name(), QStringLiteral("Shop"));
    // "Shop.tallyworth" is taken, so the package is numbered, while the library itself still goes
    // by "Shop".
    EXPECT_EQ(session->url(), libraries_ + QStringLiteral("/Shop 2.tallyworth"));
    EXPECT_EQ(testsupport::sqliteShell(session->url() + QStringLiteral("/Library.store"),
                                       QStringLiteral("SELECT COUNT(*) FROM ZRECEIPTCATEGORY;")),
              QStringLiteral("0"));
    // The caller gets the session directly, so no window is asked for.
    EXPECT_TRUE(opened_.isEmpty());

    // A place on a network drive is refused before anything is made.
    volumes_.networkFolder = path(QStringLiteral("Share"));
    panelAnswer_ = path(QStringLiteral("Share/Net.tallyworth"));
    registry_->showNewLibraryPanel();
    EXPECT_EQ(alerts_.back().message, QStringLiteral("The library can’t be kept there."));
    // The panel's answer is checked before anything is written, so no trace of the package is left
    // at the refused place.
    EXPECT_FALSE(QFileInfo::exists(*panelAnswer_));
}

TEST_F(LibraryFilesTest, copiesWholeAndOfTheSetupOnly)
{
    const QString package = libraries_ + QStringLiteral("/Shop.tallyworth");
    // The source has an open session while it is copied, which is the harder case for the store.
    const auto source = openShop(4);

    struct Case {
        // nullopt asks for the whole library. A value says which contents to take, here the setup
        // without receipts.
        std::optional<CopyContents> contents;
        QString title;
        QString proposed;
        QString target;
        QString receipts;
    };
    const Case cases[] = {
        {std::nullopt, QStringLiteral("Save a Copy of “Shop”"), QStringLiteral("Shop copy"),
         path(QStringLiteral("Whole.tallyworth")), QStringLiteral("4")},
        {CopyContents::setupOnly(false), QStringLiteral("New Library from the Setup of “Shop”"),
         QStringLiteral("New Library"), path(QStringLiteral("Setup.tallyworth")), QStringLiteral("0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        panels_.clear();
        panelAnswer_ = c.target;
        // Made before the call, so a signal that comes early can't be missed. It is new in each
        // round and so counts only that copy.
        QSignalSpy finished(registry_.get(), &LibraryRegistry::copyFinished);
        registry_->saveCopyOfLibrary(LibraryRef::file(source.libraryID), c.contents);
        ASSERT_TRUE(finished.wait(30000)) << "the copy is made off the GUI thread";
        ASSERT_TRUE(alerts_.isEmpty());
        ASSERT_EQ(panels_.size(), 1);
        EXPECT_EQ(panels_.front().title, c.title);
        EXPECT_EQ(panels_.front().proposedName, c.proposed);
        const auto copy = core::LibraryFileInfo::read(c.target);
        ASSERT_TRUE(copy.ok());
        // Unlike a copy made in the file manager, this one has an id of its own from the start and
        // doesn't have to be told apart when it is opened.
        EXPECT_NE(copy->libraryID, source.libraryID);
        EXPECT_EQ(copy->name, QFileInfo(c.target).completeBaseName());
        EXPECT_EQ(receiptsInStore(c.target), c.receipts);
        EXPECT_EQ(registry_->known().front().id, copy->libraryID);
        EXPECT_EQ(opened_.back().second, copy->libraryID);
    }
    EXPECT_EQ(receiptsInStore(package), QStringLiteral("4"));

    // Over something that is there: nothing recorded.
    const int known = registry_->known().size();
    QSignalSpy finished(registry_.get(), &LibraryRegistry::copyFinished);
    // Called directly, because the panel would only supply the target. "Whole.tallyworth" exists
    // from the first case above.
    registry_->writeCopy(LibraryRef::file(source.libraryID), path(QStringLiteral("Whole.tallyworth")),
                         std::nullopt);
    // The signal comes after a failure too, so whoever waits for the copy isn't left waiting.
    ASSERT_TRUE(finished.wait(30000));
    ASSERT_EQ(alerts_.size(), 1);
    EXPECT_EQ(alerts_.front().message, QStringLiteral("The copy couldn’t be made."));
    EXPECT_EQ(registry_->known().size(), known);
}

// --- Renaming ------------------------------------------------------------------------

TEST_F(LibraryFilesTest, renamingClosedOpenAndElsewhere)
{
    // Three situations side by side: a closed library in the standard folder, an open one there
    // and a closed one outside it. The package itself is renamed only in the first.
    const QString closed = libraries_ + QStringLiteral("/Shop.tallyworth");
    const auto a = makePackage(closed, QStringLiteral("Shop"), 1);
    const QString open = libraries_ + QStringLiteral("/Home.tallyworth");
    const auto b = makePackage(open, QStringLiteral("Home"));
    const QString elsewhere = path(QStringLiteral("Away.tallyworth"));
    const auto c = makePackage(elsewhere, QStringLiteral("Away"));
    for (const QString& p : {closed, open, elsewhere})
        registry_->openLibrary(p);
    registry_->openSession(b.libraryID);

    // The spaces around the name are trimmed before it is used for the library or for the package.
    registry_->renameLibrary(LibraryRef::file(a.libraryID), QStringLiteral("  Corner Shop "));
    const QString renamed = libraries_ + QStringLiteral("/Corner Shop.tallyworth");
    EXPECT_FALSE(QFileInfo::exists(closed));
    EXPECT_EQ(core::LibraryFileInfo::read(renamed)->name, QStringLiteral("Corner Shop"));
    EXPECT_EQ(registry_->known().front(),
              (KnownLibrary{a.libraryID, QStringLiteral("Corner Shop"), renamed, {}}));
    // The receipt is still there under the new path, so the package was moved and not made anew.
    EXPECT_EQ(receiptsInStore(renamed), QStringLiteral("1"));

    registry_->renameLibrary(LibraryRef::file(b.libraryID), QStringLiteral("Household"));
    // The session holds the store by its path, so only the names change: in the information file,
    // in the session and in the list.
    EXPECT_TRUE(QFileInfo::exists(open)) << "an open library keeps its package name";
    EXPECT_EQ(core::LibraryFileInfo::read(open)->name, QStringLiteral("Household"));
    EXPECT_EQ(registry_->session(b.libraryID)->name(), QStringLiteral("Household"));
    EXPECT_EQ(registry_->libraryName(b.libraryID), QStringLiteral("Household"));

    registry_->renameLibrary(LibraryRef::file(c.libraryID), QStringLiteral("Far"));
    // Outside the standard folder a package keeps its file name even when it is closed.
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
    EXPECT_EQ(registry_->knownEntry(c.libraryID)->name, QStringLiteral("Far"));

    // A name that would lead out of the folder, or onto another package,
    // changes only the names.
    registry_->closeFileLibrary(b.libraryID);
    // The session of this library was closed just before, so an ordinary new name would rename the
    // package now. What holds it back here is the name: one contains a path, the other belongs to
    // the package renamed above.
    for (const QString& name : {QStringLiteral("../../Escape"), QStringLiteral("Corner Shop")}) {
        registry_->renameLibrary(LibraryRef::file(b.libraryID), name);
        EXPECT_TRUE(QFileInfo::exists(open)) << name.toStdString();
        // The library still takes the name exactly as given, since the restriction concerns file
        // names only.
        EXPECT_EQ(core::LibraryFileInfo::read(open)->name, name);
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Escape.tallyworth"))));
    EXPECT_TRUE(alerts_.isEmpty());
}

// --- The Trash -------------------------------------------------------------------------

TEST_F(LibraryFilesTest, anOpenLibraryGoesToTheTrashWithItsStoreClosed)
{
    const QString package = libraries_ + QStringLiteral("/Shop.tallyworth");
    const auto info = openShop(2);
    // The lists collect the ids from both signals, so a signal sent twice or for another library
    // fails the comparison.
    QList<QUuid> closing;
    QList<QUuid> trashed;
    QObject::connect(registry_.get(), &LibraryRegistry::sessionClosing,
                     [&](const QUuid& id) { closing.append(id); });
    QObject::connect(registry_.get(), &LibraryRegistry::libraryTrashed,
                     [&](const QUuid& id) { trashed.append(id); });

    registry_->moveLibraryToTrash(info.libraryID);
    // value(0) gives a default alert for an empty list, so the message can be built either way.
    ASSERT_TRUE(alerts_.isEmpty()) << alerts_.value(0).informative.toStdString();
    EXPECT_EQ(closing, QList<QUuid>{info.libraryID});
    EXPECT_EQ(trashed, QList<QUuid>{info.libraryID});
    EXPECT_EQ(registry_->session(info.libraryID), nullptr);
    EXPECT_TRUE(registry_->known().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(package));
    const QString trash = root_ + QStringLiteral("/data/Trash");
    // SetUp points XDG_DATA_HOME at this data folder, so the user's real Trash is never touched.
    EXPECT_TRUE(QFileInfo(trash + QStringLiteral("/files/Shop.tallyworth")).isDir());
    QFile trashInfo(trash + QStringLiteral("/info/Shop.tallyworth.trashinfo"));
    ASSERT_TRUE(trashInfo.open(QIODevice::ReadOnly));
    // The trashinfo file records where the package came from, percent-encoded with the slashes
    // kept. File managers need this path to put it back.
    EXPECT_TRUE(trashInfo.readAll().contains("Path=" + QUrl::toPercentEncoding(package, "/")));
    // Both receipts are in the trashed store, so it was closed with its content complete before
    // the move.
    EXPECT_EQ(receiptsInStore(trash + QStringLiteral("/files/Shop.tallyworth")), QStringLiteral("2"));
    EXPECT_EQ(defaults_->list(QStringLiteral("libraryFiles.openAtQuit")), QVariantList{});
}

TEST_F(LibraryFilesTest, whenTheTrashRefusesTheLibraryStaysKnownAndClosed)
{
    trashRefuses_ = true;
    // The flag is read while a registry is built, so the one from SetUp has to be replaced before
    // the library is opened.
    registry_ = makeRegistry();
    const QString package = libraries_ + QStringLiteral("/Shop.tallyworth");
    const auto info = openShop(0);

    QSignalSpy closed(registry_.get(), &LibraryRegistry::libraryClosed);
    registry_->moveLibraryToTrash(info.libraryID);
    ASSERT_EQ(alerts_.size(), 1);
    // The alert tells the user another way to do it and appends the error that the Trash gave.
    EXPECT_EQ(alerts_.front(),
              (LibraryRegistry::Alert{QStringLiteral("The library couldn’t be moved to the Trash."),
                                      QStringLiteral("Use Show in Files and move it to the Trash there. "
                                                     "(Permission denied)")}));
    EXPECT_TRUE(QFileInfo::exists(package));
    EXPECT_EQ(registry_->known().size(), 1);
    // The session had to close before the move could be tried, and it isn't opened again after the
    // refusal.
    EXPECT_EQ(registry_->session(info.libraryID), nullptr) << "its session stays closed";
    // Without this signal a window would go on showing a library whose session no longer exists.
    ASSERT_EQ(closed.size(), 1) << "its window is told to close";
    EXPECT_EQ(closed.front().front().toUuid(), info.libraryID);
    EXPECT_EQ(defaults_->list(QStringLiteral("libraryFiles.openAtQuit")), QVariantList{});
}

// --- Closing while a receipt is read -----------------------------------------------------

// A reader that waits, on its worker thread, until the test lets it go.
struct HeldReader {
    // Guards letGo, which the worker reads while it waits and the test sets.
    std::mutex mutex;
    std::condition_variable released;
    bool letGo = false;
    // Atomic and outside the mutex, because the GUI thread polls it while the worker is waiting.
    std::atomic_bool reading = false;

    void release()
    {
        {
            // letGo changes under the lock. Otherwise the worker could find it false, miss the
            // notification that follows and then wait for ever.
            const std::lock_guard lock(mutex);
            letGo = true;
        }
        released.notify_all();
    }
};

// The read is held on its worker while the library is closed, so the worker's reference outlives
// the session. Once it is let go, the store must still be destroyed on the GUI thread and not on
// the worker that finished last.
TEST_F(LibraryFilesTest, aLibraryFileClosedWhileAReceiptIsReadLetsItsStoreGoOnTheGuiThread)
{
    const auto info = openShop(0);
    LibrarySession* session = registry_->session(info.libraryID);
    ASSERT_NE(session, nullptr);
    // Shared between the test, the reader and the guard at the end, so a worker that is still
    // waiting never uses a destroyed object.
    auto held = std::make_shared<HeldReader>();
    // Has to be set before the file is taken in, because the reading starts by itself from there.
    session->capture().setMakeExtractor([held](core::RegionProfile, bool) {
        return ui::CaptureCoordinator::Reader(
            [held](const QByteArray&, bool,
                   const std::atomic_bool*) -> foundation::Result<core::ExtractedReceipt, QString> {
                held->reading = true;
                std::unique_lock lock(held->mutex);
                // The condition is checked again after each wake-up, so a spurious one doesn't end
                // the wait, and a release that came earlier isn't waited for at all.
                held->released.wait(lock, [&] { return held->letGo; });
                // A text is the error side of the result: the reading fails, which is enough here
                // because only its end matters.
                return QStringLiteral("let go");
            });
    });
    // Let go however the test ends, so that no worker waits for ever.
    const auto releaseAtEnd = qScopeGuard([held] { held->release(); });
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Without automatic reading the file would be stored and no reader would start, leaving the
    // test to wait in vain.
    ASSERT_TRUE(session->capture().readsAutomatically());
    ASSERT_EQ(session->capture().intakeFiles({{png, QStringLiteral("slip.png")}}).created.size(), 1);
    // Closing before the reader has started would show nothing, as no worker would hold the store
    // yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->reading.load(); }, 20000)) << "the reading never began";

    // The store goes with its last reference; note the thread it goes on.
    QThread* storeGoneOn = nullptr;
    // The lambda is connected without a context object, so it runs directly on the thread that
    // destroys the object. That makes currentThread() the answer the test is after.
    QObject::connect(session->container()->changes(), &QObject::destroyed,
                     [&storeGoneOn] { storeGoneOn = QThread::currentThread(); });
    registry_->closeFileLibrary(info.libraryID);
    ASSERT_EQ(registry_->session(info.libraryID), nullptr);
    EXPECT_EQ(storeGoneOn, nullptr) << "the reading still holds the store";

    held->release();
    // qWaitFor runs the event loop while it waits, so work handed over to the GUI thread gets its
    // turn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return storeGoneOn != nullptr; }, 20000))
        << "the store was never let go";
    EXPECT_EQ(storeGoneOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(openFilesUnder(libraries_ + QStringLiteral("/Shop.tallyworth")), 0);
}

// --- Quitting ----------------------------------------------------------------------------

TEST_F(LibraryFilesTest, quittingSavesEverySessionAndFreezesTheRecordOfOpenLibraries)
{
    const auto shop = openShop(1);
    const QString other = path(QStringLiteral("Other.tallyworth"));
    const auto otherInfo = makePackage(other, QStringLiteral("Other"));
    // Recorded but without a session, so this library must not appear among those to open again.
    registry_->openLibrary(other);
    // Asked once before the request and once after it, so the later answer can be put down to the
    // request.
    EXPECT_FALSE(registry_->hasPendingRestore(*registry_->knownEntry(otherInfo.libraryID)));
    const auto backup = core::LibraryBackup::createBackup(
        other,
        core::LibraryBackup::backupsFolderOfLibraryFile(otherInfo.libraryID, path(QStringLiteral("Backups"))),
        core::LibraryBackup::Kind::manual, foundation::Date::now());
    ASSERT_TRUE(backup.ok());
    ASSERT_TRUE(core::LibraryBackup::requestRestoreOfLibraryFile(backup->path, other, qint32(::getpid()),
                                                                 foundation::Date::now())
                    .ok());
    EXPECT_TRUE(registry_->hasPendingRestore(*registry_->knownEntry(otherInfo.libraryID)));
    // An edit not saved yet.
    registry_->session(shop.libraryID)
        ->model()
        .mainContext()
        .insert(core::Receipt::make(foundation::Decimal(9), QStringLiteral("EUR")));

    registry_->prepareForQuit();
    EXPECT_TRUE(registry_->isQuitting());
    // One receipt from the start and one inserted without a save make 2, so quitting saved the
    // open edit.
    EXPECT_EQ(receiptsInStore(libraries_ + QStringLiteral("/Shop.tallyworth")), QStringLiteral("2"));
    const QVariantList record{LibraryIdentifier::text(shop.libraryID)};
    EXPECT_EQ(defaults_->list(QStringLiteral("libraryFiles.openAtQuit")), record);

    // Windows closing during termination change nothing.
    registry_->closeFileLibrary(shop.libraryID);
    // After prepareForQuit a close is ignored: the session stays and so does the record. If it
    // weren't, each window that closes on the way out would take its library off the list for the
    // next launch.
    EXPECT_NE(registry_->session(shop.libraryID), nullptr);
    EXPECT_EQ(defaults_->list(QStringLiteral("libraryFiles.openAtQuit")), record);
}

// --- Agents and services -----------------------------------------------------------------

TEST_F(LibraryFilesTest, agentsOpenListAndCountLibraries)
{
    const QString inStandard = libraries_ + QStringLiteral("/Shop.tallyworth");
    const auto shop = makePackage(inStandard, QStringLiteral("Shop"), 3);
    QDir().mkpath(libraries_ + QStringLiteral("/Archive"));
    const QString inSub = libraries_ + QStringLiteral("/Archive/Old.tallyworth");
    const auto old = makePackage(inSub, QStringLiteral("Old"), 1);
    // The sub-folder is opened first. The list puts the latest entry in front, which gives Gone,
    // Shop and Old below.
    registry_->openLibrary(inSub);
    registry_->openLibrary(inStandard);
    const QUuid gone = QUuid::createUuid();
    // Recorded without a package on disk, to see how a library that has disappeared is listed and
    // refused.
    registry_->remember({gone, QStringLiteral("Gone"), path(QStringLiteral("Gone.tallyworth")), {}});
    registry_->setMainName(QStringLiteral("Household"));

    // "main" is the identifier of the main library and not of a library file, so it is refused as
    // unknown here.
    auto refused = registry_->openForAgents(QStringLiteral("main"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), QStringLiteral("Tallyworth doesn't know the library main."));
    auto missing = registry_->openForAgents(LibraryIdentifier::text(gone));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), cantFind);

    // The identifier is given in lower case, so its letters are matched without regard to case.
    auto opened = registry_->openForAgents(LibraryIdentifier::text(shop.libraryID).toLower());
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened->model, &registry_->session(shop.libraryID)->model());
    // A library opened for an agent has a session but no window, and so stays out of the libraries
    // to open at the next launch. It enters that record when windowShows is called for it.
    EXPECT_TRUE(registry_->openForAgentsOnly().contains(shop.libraryID));
    EXPECT_EQ(defaults_->list(QStringLiteral("libraryFiles.openAtQuit")), QVariantList{});
    EXPECT_EQ(registry_->identifierOfModel(*opened->model), LibraryIdentifier::text(shop.libraryID));
    registry_->windowShows(shop.libraryID);
    EXPECT_EQ(defaults_->list(QStringLiteral("libraryFiles.openAtQuit")),
              QVariantList{LibraryIdentifier::text(shop.libraryID)});

    const QList<ui::LibraryDirectory::Entry> directory{
        {QStringLiteral("main"), QStringLiteral("Household")},
        {LibraryIdentifier::text(gone), QStringLiteral("Gone")},
        {LibraryIdentifier::text(shop.libraryID), QStringLiteral("Shop")},
        {LibraryIdentifier::text(old.libraryID), QStringLiteral("Old")}};
    EXPECT_EQ(registry_->directoryEntries(), directory);

    // The list names where each library's receipts are counted; the
    // counting itself is left to a worker.
    const QList<AgentLibrary> libraries{
        {QStringLiteral("main"), QStringLiteral("Household"), std::nullopt,
         QStringLiteral("On This Computer"), true, std::nullopt},
        {LibraryIdentifier::text(gone), QStringLiteral("Gone"), path(QStringLiteral("Gone.tallyworth")),
         QStringLiteral("Not found"), false, std::nullopt},
        {LibraryIdentifier::text(shop.libraryID), QStringLiteral("Shop"), inStandard,
         QStringLiteral("On This Computer"), true, std::nullopt, inStandard},
        {LibraryIdentifier::text(old.libraryID), QStringLiteral("Old"), inSub, QStringLiteral("Archive"),
         false, std::nullopt, inSub},
    };
    // The flag is true for Shop, which has a session, and false for Old and Gone. Gone also lacks
    // the path at the end, as there is nothing to count in it.
    EXPECT_EQ(registry_->agentLibraries(), libraries);
    // Takes only a path and needs no registry, so a worker can call it. It also works for Shop
    // while its session has the store open.
    EXPECT_EQ(LibraryRegistry::countReceipts(inStandard), 3);
    EXPECT_EQ(LibraryRegistry::countReceipts(inSub), 1);
    // No number rather than 0, so a missing library can't be mistaken for an empty one.
    EXPECT_EQ(LibraryRegistry::countReceipts(path(QStringLiteral("Gone.tallyworth"))), std::nullopt);
    EXPECT_EQ(registry_->modelHoldingAttachment(QUuid::createUuid(), nullptr), nullptr);
    {
        objectstore::ModelContext& context = opened->model->mainContext();
        auto receipt = core::Receipt::make(foundation::Decimal(7), QStringLiteral("EUR"));
        auto attachment = core::ReceiptAttachment::make(QStringLiteral("public.jpeg"), std::nullopt);
        context.insert(receipt);
        context.insert(attachment);
        attachment->setReceipt(receipt);
        ASSERT_TRUE(context.save().ok());
        // Only the attachment's id is given, and the search leads to the model of the library that
        // holds it.
        EXPECT_EQ(registry_->modelHoldingAttachment(attachment->id(), nullptr), opened->model);
    }

    // The directory that moves receipts between libraries opens the one asked for.
    const ui::LibraryDirectory::Hooks hooks = directoryHooks(*registry_, nullptr);
    EXPECT_EQ(hooks.entries(), directory);
    // Asking for the model opens the library: Old had no session until now, and a window is asked
    // for as well.
    ui::LibraryModel* oldModel = hooks.model(LibraryIdentifier::text(old.libraryID));
    ASSERT_NE(oldModel, nullptr);
    EXPECT_EQ(oldModel, &registry_->session(old.libraryID)->model());
    EXPECT_EQ(opened_.back(),
              std::make_pair(QStringLiteral("file-library"), std::optional<QUuid>(old.libraryID)));
    EXPECT_EQ(hooks.libraryID(*oldModel), LibraryIdentifier::text(old.libraryID));
    // No model was passed for the main library when the hooks were made, so none is returned.
    EXPECT_EQ(hooks.model(QStringLiteral("main")), nullptr);
    // A library that can't be opened gives no model, and the user is told why in an alert.
    EXPECT_EQ(hooks.model(LibraryIdentifier::text(gone)), nullptr);
    EXPECT_EQ(alerts_.back(),
              (LibraryRegistry::Alert{QStringLiteral("The library couldn’t be opened."), cantFind}));
}

} // namespace
} // namespace qb::app
