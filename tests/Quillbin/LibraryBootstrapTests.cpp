/*
 * Takes the application's start-up through its states, from welcome through import and the
 * first-run question to ready or failed, and checks what is on disk and in the settings at each
 * stop. The fixture keeps everything in a temporary folder and records the calls start-up makes to
 * the outside, so their order can be compared. A test first puts files and settings in place,
 * because constructing the bootstrap already acts on them. Imports finish later, so those tests
 * wait for a state. Building a second bootstrap over the same folder and settings plays the next
 * launch.
 */
#include "Quillbin/Startup/LibraryBootstrap.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Capture/ReaderFileParser.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCapture/Attachments/FileParser.h"
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Storage/LibraryBackup.h"
#include "QBCore/Storage/LibraryStore.h"
#include "QBCore/Storage/PendingRestore.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "AsNormalUser.h"
#include "InProcessFileParser.h"
#include "LegacyStoreFixture.h"
#include "QtPrinting.h"
#include "WidgetApplication.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace qb::app {
namespace {

using Kind = LibraryBootstrap::State::Kind;
using legacyimport::ImportReport;
using legacyimport::LegacyImporter;
using legacyimport::LegacySource;

// Lets a failed comparison print the name of a state instead of a number.
const char* kindName(Kind kind)
{
    return LibraryBootstrap::kindName(kind);
}

// A small picture of one colour. Equal colours give equal bytes, which the digest and orphan image
// tests make use of.
QByteArray pngBytes(QColor color)
{
    QImage image(40, 60, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Size and quality are parameters because some tests cut the result short and need enough bytes to
// be left with a broken picture.
QByteArray jpegBytes(QSize size, QColor color, int quality)
{
    QImage photo(size, QImage::Format_RGB32);
    photo.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG", quality);
    return bytes;
}

// What a fake importer is told to do, and what it saw.
struct FakeImport {
    // When set, the run ends with this failure and the report is not used.
    std::optional<LegacyImportFailure> failure;
    ImportReport report;
    // Replayed in this order during each run, before its result is returned.
    std::vector<LegacyImporter::Progress> progress;
    // Atomic because the importer may run on another thread while the test reads the number.
    std::atomic_int runs = 0;
    // The folder the last run was given. Tests read it after the run has finished.
    QString workFolder;
};

// Holds the folder, the settings and the recorded calls of one test. The helpers that make
// libraries prepare the disk before a bootstrap is built; environment() then ties that bootstrap
// to the folder.
class LibraryBootstrapTest : public testing::Test {
protected:
    // The widget application has to exist before anything that needs an event loop. The parser is
    // installed for the whole process, so a test that installs another one must put this kind back
    // before it ends.
    void SetUp() override
    {
        testsupport::widgetApplication();
        ASSERT_TRUE(dir_.isValid());
        capture::FileParser::install(std::make_shared<testsupport::InProcessFileParser>());
        defaults_ = std::make_unique<foundation::Defaults>(dir_.filePath(QStringLiteral("Settings.json")));
        QDir().mkpath(dir_.filePath(QStringLiteral("Backups")));
    }

    // The new library is kept in Quillbin3/Library and the old one in Quillbin, side by side in
    // the temporary folder, so either can be removed without touching the other.
    core::LibraryLocation location() const { return {dir_.filePath(QStringLiteral("Quillbin3/Library"))}; }
    QString backupsFolder() const { return dir_.filePath(QStringLiteral("Backups")); }
    LegacySource legacySource() const { return {dir_.filePath(QStringLiteral("Quillbin"))}; }

    // Makes an environment without an importer, so on its own it offers no import. The hooks hold
    // this and note their names in calls_, so a bootstrap made from it must not outlive the
    // fixture.
    LibraryBootstrap::Environment environment()
    {
        LibraryBootstrap::Environment env;
        // The same settings object serves each bootstrap of a test, which is how a later one sees
        // what an earlier one stored.
        env.defaults = defaults_.get();
        env.location = location();
        env.legacy = legacySource();
        env.backupsFolder = [this] { return core::StorageResult<QString>(backupsFolder()); };
        env.supportFolder = [this] { return std::optional<QString>(dir_.filePath(QStringLiteral("data"))); };
        env.now = [] { return foundation::Date::now(); };
        // A Spanish locale, so that the region "ES" in a new library's settings can be traced back
        // to this value.
        env.locale = [] { return foundation::Locale(QStringLiteral("es_ES")); };
        env.processID = static_cast<qint32>(::getpid());
        // Only counts the request. The process goes on, and the test itself builds the bootstrap
        // that follows a relaunch.
        env.relaunchApplication = [this] { ++relaunches_; };
        env.hooks.handToApplication = [this](ui::CaptureCoordinator&, ui::LibraryModel&) {
            calls_.append(QStringLiteral("application"));
        };
        env.hooks.noteLaunch = [this](foundation::Date) { calls_.append(QStringLiteral("noteLaunch")); };
        env.hooks.attachAgentService = [this](ui::LibraryModel&, ui::CaptureCoordinator&) {
            calls_.append(QStringLiteral("agent"));
        };
        env.hooks.makeSpotlight = [this](const std::shared_ptr<objectstore::ModelContainer>&) {
            calls_.append(QStringLiteral("spotlight"));
            // A plain QObject is enough, since the tests only ask whether the object is there.
            return std::make_shared<QObject>();
        };
        env.hooks.stopSpotlight = [this](QObject&) { calls_.append(QStringLiteral("stopSpotlight")); };
        env.hooks.makeFolderServices = [this](const core::LibraryLocation&, const QString& backups,
                                              ui::CaptureCoordinator&,
                                              const std::function<void()>& relaunch) {
            // The backups folder's name is part of the entry, so the comparison of calls also
            // shows which folder was passed on.
            calls_.append(QStringLiteral("folders ") + QFileInfo(backups).fileName());
            // Kept so that a test can call it later, as a folder service would.
            folderRelaunch_ = relaunch;
            return SessionHooks::FolderServices{std::make_shared<QObject>(), std::make_shared<QObject>(),
                                                std::make_shared<QObject>()};
        };
        env.hooks.prewarmReaders = [this](bool model) {
            // The two texts make the flag visible in the list of calls.
            calls_.append(model ? QStringLiteral("prewarm with model") : QStringLiteral("prewarm"));
        };
        return env;
    }

    // The fake is shared with the importer, so it stays alive as long as the environment does and
    // a test can change it between two runs.
    LibraryBootstrap::Environment environmentWith(std::shared_ptr<FakeImport> fake)
    {
        auto env = environment();
        // Reports the progress steps, then gives the failure if there is one, otherwise the
        // report. The container is left alone, so a library imported this way has no receipts of
        // its own.
        env.importer = [fake](const LegacyImporter& importer, std::shared_ptr<objectstore::ModelContainer>,
                              const ImportProgressFunction& progress,
                              const std::atomic_bool&) -> LegacyImportResult {
            ++fake->runs;
            fake->workFolder = importer.workFolder;
            for (const auto& step : fake->progress)
                progress(step.phase, step.completed, step.total);
            if (fake->failure)
                return *fake->failure;
            return fake->report;
        };
        return env;
    }

    // Makes just enough for the old library to be found: its images folder and a store that begins
    // like an SQLite file. It could not be read as a database, so it suits only the fake importer.
    void makeLegacyLibrary()
    {
        QDir().mkpath(legacySource().imagesFolder());
        QFile store(legacySource().folder + QStringLiteral("/QuillbinData"));
        ASSERT_TRUE(store.open(QIODevice::WriteOnly));
        store.write("SQLite format 3");
    }

    // A library left by an earlier run, with `receipts` receipts.
    void makeCompletedLibrary(int receipts = 0, bool reimbursed = false)
    {
        // The container is local to this helper, so it is given up before a test builds a
        // bootstrap over the same store.
        auto opened = core::LibraryStore::openContainer(location().folder, std::nullopt);
        ASSERT_TRUE(opened.ok());
        auto& context = (*opened)->mainContext();
        for (int i = 0; i < receipts; ++i) {
            auto receipt = core::Receipt::make(foundation::Decimal(), QStringLiteral("GBP"));
            // Only the first receipt is marked, so a check that finds reimbursement data has to
            // find one among others.
            if (reimbursed && i == 0)
                receipt->setReimbursementRaw(QStringLiteral("pending"));
            context.insert(receipt);
        }
        ASSERT_TRUE(context.save().ok());
    }

    // Waits for at most 200 rounds of 50 ms, about ten seconds. The loop looks at the state and
    // not at the signal, so a state reached before the call ends it at once, and signals of states
    // in between just start another round.
    static void waitFor(LibraryBootstrap& bootstrap, Kind kind)
    {
        QSignalSpy spy(&bootstrap, &LibraryBootstrap::stateChanged);
        for (int round = 0; round < 200 && bootstrap.state().kind != kind; ++round)
            spy.wait(50);
        ASSERT_EQ(kindName(bootstrap.state().kind), std::string(kindName(kind)));
    }

    static qint64 count(objectstore::ModelContainer& container,
                        const objectstore::FetchDescriptor& descriptor)
    {
        auto counted = container.mainContext().fetchCount(descriptor);
        // A failed count gives -1, which no expected count equals, so it fails the test instead of
        // passing for an empty library.
        return counted.ok() ? *counted : -1;
    }

    // Declared first and so destroyed last: the settings object is gone before its folder is
    // removed.
    QTemporaryDir dir_;
    std::unique_ptr<foundation::Defaults> defaults_;
    QStringList calls_;
    int relaunches_ = 0;
    // The relaunch function that start-up handed to the folder services; empty until they have
    // been made.
    std::function<void()> folderRelaunch_;
};

TEST_F(LibraryBootstrapTest, withoutALibraryFolderTheStartFails)
{
    auto env = environment();
    // The location is optional in the environment. Without it the constructor already ends in the
    // failed state, and no later call is needed.
    env.location.reset();
    LibraryBootstrap bootstrap(std::move(env));
    EXPECT_EQ(bootstrap.state().kind, Kind::failed);
    EXPECT_EQ(bootstrap.state().message, QStringLiteral("The library folder is not available."));
}

TEST_F(LibraryBootstrapTest, aFirstLaunchWelcomesAndOffersTheOldLibraryOnlyWhenItCanBeImported)
{
    struct Case {
        bool oldLibrary;
        bool importer;
        bool upgrading;
    };
    // The four combinations of an old library and an importer. Only the last, with both, offers
    // the upgrade; an old library that nothing can import is not mentioned.
    for (const Case& c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                          Case{true, true, true}}) {
        // The cases share one folder, so the old library of the case before has to go first.
        QDir(legacySource().folder).removeRecursively();
        if (c.oldLibrary)
            makeLegacyLibrary();
        LibraryBootstrap bootstrap(c.importer ? environmentWith(std::make_shared<FakeImport>())
                                              : environment());
        EXPECT_EQ(bootstrap.state().kind, Kind::welcome);
        EXPECT_EQ(bootstrap.state().upgrading, c.upgrading) << c.oldLibrary << c.importer;
        EXPECT_FALSE(bootstrap.libraryModel());
    }
}

TEST_F(LibraryBootstrapTest, startingEmptyMakesTheLibraryWithItsSettingsAndCategoriesThenAsksTheQuestion)
{
    LibraryBootstrap bootstrap(environment());
    ASSERT_EQ(bootstrap.state().kind, Kind::welcome);
    // With no old library to import, Continue makes an empty library at once and goes on to the
    // question.
    bootstrap.continueFromWelcome();
    ASSERT_EQ(bootstrap.state().kind, Kind::onboarding);
    auto container = bootstrap.state().container;
    ASSERT_TRUE(container);
    EXPECT_FALSE(bootstrap.libraryModel()) << "no services before the question is answered";
    EXPECT_TRUE(location().hasCompletedLibrary());
    // A new library comes with its 16 categories already stored, before the user has answered
    // anything.
    EXPECT_EQ(count(*container, objectstore::FetchDescriptor::of<core::ReceiptCategory>()), 16);
    auto settings =
        core::LibrarySettings::current(container->mainContext(), core::fromRegionCode(std::nullopt));
    ASSERT_TRUE(settings.ok());
    // The region comes from the es_ES locale of the environment. The profile passed to current()
    // names no region, so it cannot be the source of "ES".
    EXPECT_EQ((*settings)->regionRaw(), QStringLiteral("ES"));
    // Nothing is pending: the settings and categories were saved during set-up, and looking the
    // settings up has added nothing.
    EXPECT_FALSE(container->mainContext().hasChanges());

    EXPECT_FALSE(LibraryBootstrap::hasReimbursementData(*container));
    // The first argument is the answer to the question, and it ends up in showsReimbursements. The
    // services are built only in this step.
    bootstrap.finishOnboarding(true, container);
    EXPECT_EQ(bootstrap.state().kind, Kind::ready);
    EXPECT_EQ(defaults_->boolean(QStringLiteral("showsReimbursements")), true);
    EXPECT_EQ(defaults_->boolean(QStringLiteral("onboardingCompleted")), true);
    // The running version is noted as seen, which is why what's new stays hidden after a first
    // launch.
    EXPECT_EQ(defaults_->text(QStringLiteral("whatsNewSeenVersion")), QStringLiteral("3.3"));
    ASSERT_TRUE(bootstrap.libraryModel());
    EXPECT_FALSE(bootstrap.libraryModel()->showsWhatsNew()) << "a first launch never shows what's new";
    EXPECT_EQ(&bootstrap.libraryModel()->defaults(), defaults_.get())
        << "the window reads and writes the settings the start-up was given";
}

TEST_F(LibraryBootstrapTest, aNewLibraryThatCouldNotBeSetUpIsRemovedSoTheNextLaunchStartsAfresh)
{
    auto env = environment();
    // A text returned from this function is the reason set-up failed. It runs when the store
    // already exists, so start-up has something to clean away.
    env.prepareNewLibrary = [](objectstore::ModelContext&, const foundation::Locale&) {
        return std::optional<QString>(QStringLiteral("The disk is full."));
    };
    LibraryBootstrap bootstrap(std::move(env));
    bootstrap.continueFromWelcome();
    EXPECT_EQ(bootstrap.state().kind, Kind::failed);
    EXPECT_EQ(bootstrap.state().message, QStringLiteral("The disk is full."));
    EXPECT_FALSE(QFile::exists(location().storeURL()));
    // The write-ahead log has to go along with the store, since SQLite looks for a file of this
    // name beside a store it opens.
    EXPECT_FALSE(QFile::exists(location().storeURL() + QStringLiteral("-wal")));
    EXPECT_FALSE(location().hasCompletedLibrary());

    // A library that was there before is never removed for it.
    makeCompletedLibrary(1);
    auto again = environment();
    again.prepareNewLibrary = [](objectstore::ModelContext&, const foundation::Locale&) {
        return std::optional<QString>(QStringLiteral("The disk is full."));
    };
    LibraryBootstrap second(std::move(again));
    // Calls startEmpty() directly over a library that holds a receipt. The same failure is
    // reported, but the store was not made by this attempt and must survive it.
    second.startEmpty();
    EXPECT_EQ(second.state().kind, Kind::failed);
    EXPECT_TRUE(location().hasCompletedLibrary());
}

TEST_F(LibraryBootstrapTest, withTheQuestionAnsweredBeforeTheWelcomeAndTheReportLeadStraightToTheLibrary)
{
    // The question counts as answered and 3.2 as the last version seen, so the library opens
    // without asking and shows what's new.
    defaults_->setValue(QStringLiteral("onboardingCompleted"), true);
    defaults_->setValue(QStringLiteral("whatsNewSeenVersion"), QStringLiteral("3.2"));
    {
        // The inner scope ends this bootstrap, and with it its hold on the store, before the
        // library folder is removed below.
        LibraryBootstrap bootstrap(environment());
        ASSERT_EQ(bootstrap.state().kind, Kind::welcome);
        bootstrap.continueFromWelcome();
        EXPECT_EQ(bootstrap.state().kind, Kind::ready);
        ASSERT_TRUE(bootstrap.libraryModel());
        EXPECT_TRUE(bootstrap.libraryModel()->showsWhatsNew());
    }
    // Removing the new library makes the next bootstrap a first launch again, while the settings
    // keep the answer.
    QDir(location().folder).removeRecursively();
    makeLegacyLibrary();
    auto fake = std::make_shared<FakeImport>();
    LibraryBootstrap bootstrap(environmentWith(fake));
    bootstrap.continueFromWelcome();
    waitFor(bootstrap, Kind::importFinished);
    bool followedUp = false;
    // With the question already answered, the report leads straight to ready, and the follow-up
    // has run by the time the call returns.
    bootstrap.finishOpening(bootstrap.state().container, [&] { followedUp = true; });
    EXPECT_EQ(bootstrap.state().kind, Kind::ready);
    EXPECT_TRUE(followedUp);
}

TEST_F(LibraryBootstrapTest, aCompletedLibraryOpensAsTheAnswerAndTheSeenVersionSay)
{
    struct Case {
        // An empty optional is a setting that was never stored, which is not the same as a stored
        // false or an older version.
        std::optional<bool> completed;
        std::optional<QString> seen;
        Kind kind;
        bool whatsNew;
    };
    makeCompletedLibrary(3);
    // Without a stored true the question is asked, whatever version was seen. With it the library
    // opens, and what's new shows for no version or 3.2 but not for 3.3.
    for (const Case& c :
         {Case{std::nullopt, std::nullopt, Kind::onboarding, false},
          Case{false, QStringLiteral("3.3"), Kind::onboarding, false},
          Case{true, std::nullopt, Kind::ready, true}, Case{true, QStringLiteral("3.2"), Kind::ready, true},
          Case{true, QStringLiteral("3.3"), Kind::ready, false}}) {
        defaults_->setValue(QStringLiteral("onboardingCompleted"),
                            c.completed ? QVariant(*c.completed) : QVariant());
        defaults_->setValue(QStringLiteral("whatsNewSeenVersion"), c.seen ? QVariant(*c.seen) : QVariant());
        LibraryBootstrap bootstrap(environment());
        EXPECT_EQ(kindName(bootstrap.state().kind), std::string(kindName(c.kind)));
        ASSERT_TRUE(bootstrap.state().container);
        // All cases open the same library, so this also shows that opening it again and again
        // neither adds nor loses receipts.
        EXPECT_EQ(count(*bootstrap.state().container, objectstore::FetchDescriptor::of<core::Receipt>()), 3);
        // The window's model exists only in the ready state; while the question is open there is
        // nothing to ask about what's new.
        EXPECT_EQ(bootstrap.libraryModel() != nullptr, c.kind == Kind::ready);
        if (bootstrap.libraryModel()) {
            EXPECT_EQ(bootstrap.libraryModel()->showsWhatsNew(), c.whatsNew);
        }
    }
}

TEST_F(LibraryBootstrapTest, aStoreThatCannotOpenFailsWithItsReason)
{
    QDir().mkpath(location().folder);
    QFile store(location().storeURL());
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    // The file exists but is no database, so it is taken for a library and then fails to open,
    // instead of leading to the welcome.
    store.write(QByteArray(4096, 'x'));
    store.close();
    LibraryBootstrap bootstrap(environment());
    EXPECT_EQ(bootstrap.state().kind, Kind::failed);
    EXPECT_FALSE(bootstrap.state().message.isEmpty());
}

TEST_F(LibraryBootstrapTest, aReadOnlyLibraryFolderIsReportedAsReadOnlyAndLeftAsItIs)
{
    // Permission bits do not stop root, so the test is run again as a normal user where needed.
    // When that has been done there is nothing left to do here.
    if (testsupport::rerunAsNormalUser())
        return;
    makeCompletedLibrary(2);
    const QString folder = location().folder;
    const QString store = location().storeURL();
    struct Case {
        const char* name;
        QString path;
        QFile::Permissions readOnly;
    };
    // The two cases differ in what is refused. In a read-only folder the store can be opened but
    // no file can be made beside it; in the other case the folder is writable and the store itself
    // is not.
    const Case cases[] = {
        {"folder", folder, QFile::ReadOwner | QFile::ExeOwner},
        {"store", store, QFile::ReadOwner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QFile::Permissions before = QFile::permissions(c.path);
        ASSERT_TRUE(QFile::setPermissions(c.path, c.readOnly));
        QFile file(store);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The bytes are kept before start-up runs, to compare them afterwards.
        const QByteArray bytes = file.readAll();
        file.close();
        {
            // This bootstrap ends with the inner scope, so the comparison below would also catch
            // something written while it shuts down.
            LibraryBootstrap bootstrap(environment());
            EXPECT_EQ(kindName(bootstrap.state().kind), std::string(kindName(Kind::failed)));
            EXPECT_TRUE(bootstrap.state().readOnly);
            EXPECT_EQ(
                bootstrap.state().message,
                QStringLiteral("The library folder “%1” is read-only, so Tallyworth cannot keep receipts "
                               "in it. Make the folder writable, then open Tallyworth again.")
                    .arg(folder));
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes) << "nothing is written";
        file.close();
        // The permissions go back in each round, so the next case starts from a writable library
        // and the temporary folder can be removed at the end.
        ASSERT_TRUE(QFile::setPermissions(c.path, before));
    }

    // Writable again, it opens.
    LibraryBootstrap bootstrap(environment());
    EXPECT_NE(bootstrap.state().kind, Kind::failed);
    EXPECT_FALSE(bootstrap.state().readOnly);
    ASSERT_TRUE(bootstrap.state().container);
    EXPECT_EQ(count(*bootstrap.state().container, objectstore::FetchDescriptor::of<core::Receipt>()), 2);
}

TEST_F(LibraryBootstrapTest, aLibraryLeftHalfImportedIsThrownAwayBeforeAnythingElse)
{
    makeCompletedLibrary(2);
    // The marker alone makes a library with two saved receipts count as partial, since nothing
    // else tells how far its import had come. Start-up therefore discards it and begins at the
    // welcome.
    ASSERT_TRUE(location().writeImportMarker().ok());
    LibraryBootstrap bootstrap(environment());
    EXPECT_EQ(bootstrap.state().kind, Kind::welcome);
    EXPECT_FALSE(QFile::exists(location().storeURL()));
    EXPECT_FALSE(location().hasImportMarker());
}

TEST_F(LibraryBootstrapTest, theServicesAreBuiltOnceInTheirOrderWhenTheLibraryIsReady)
{
    makeCompletedLibrary();
    defaults_->setValue(QStringLiteral("onboardingCompleted"), true);
    // A value of the wrong type is ignored, not converted: automatic reading stays on below,
    // although the text says "false". The Boolean on the next line is obeyed.
    defaults_->setValue(QStringLiteral("readsAutomatically"), QStringLiteral("false")); // not a Boolean
    defaults_->setValue(QStringLiteral("usesAppleIntelligence"), false);
    LibraryBootstrap bootstrap(environment());
    ASSERT_EQ(bootstrap.state().kind, Kind::ready);
    // The order is part of the check: the launch is noted first, the application gets the library
    // before the services do, and the readers are warmed up last. They are warmed up without the
    // model because its setting was turned off above.
    EXPECT_EQ(calls_, (QStringList{QStringLiteral("noteLaunch"), QStringLiteral("application"),
                                   QStringLiteral("agent"), QStringLiteral("spotlight"),
                                   QStringLiteral("folders Backups"), QStringLiteral("prewarm")}));
    ASSERT_TRUE(bootstrap.capture());
    EXPECT_TRUE(bootstrap.capture()->readsAutomatically());
    EXPECT_FALSE(bootstrap.capture()->usesAppleIntelligence());
    EXPECT_TRUE(bootstrap.backups() && bootstrap.folderCopies() && bootstrap.watchedFolder() &&
                bootstrap.spotlight());
    EXPECT_FALSE(bootstrap.syncMonitor()) << "no store here is mirrored to a cloud container";
    EXPECT_EQ(defaults_->boolean(QStringLiteral("showsBookTargets")), false);

    // The same container again builds nothing.
    auto* model = bootstrap.libraryModel();
    calls_.clear();
    // The container the services were built for is passed in again. The model must stay the same
    // object and no hook may run a second time.
    bootstrap.finishOpening(bootstrap.state().container);
    EXPECT_EQ(bootstrap.libraryModel(), model);
    EXPECT_TRUE(calls_.isEmpty()) << calls_.join(u',').toStdString();

    // The backup schedule's relaunch reaches the start-up's.
    ASSERT_TRUE(folderRelaunch_);
    // Calls the function the folder services were given, which has to end in the relaunch of the
    // environment.
    folderRelaunch_();
    EXPECT_EQ(relaunches_, 1);
}

TEST_F(LibraryBootstrapTest, withoutABackupsFolderTheLibraryOpensWithoutFolderServices)
{
    makeCompletedLibrary();
    defaults_->setValue(QStringLiteral("onboardingCompleted"), true);
    auto env = environment();
    // The folder's lookup fails here, which is different from a folder that is empty.
    env.backupsFolder = [] {
        return core::StorageResult<QString>(
            core::FileSystemError{QStringLiteral("find"), {}, QStringLiteral("none")});
    };
    LibraryBootstrap bootstrap(std::move(env));
    ASSERT_EQ(bootstrap.state().kind, Kind::ready);
    EXPECT_FALSE(bootstrap.backups());
    EXPECT_FALSE(calls_.contains(QStringLiteral("folders Backups")));
    // Start-up goes on to its last step without the folder services. The model is included this
    // time, because nothing in this test turns it off.
    EXPECT_TRUE(calls_.contains(QStringLiteral("prewarm with model")));
}

TEST_F(LibraryBootstrapTest, theFirstRunAnswerIsPresetFromTheLibrary)
{
    // One of the three receipts has a pending reimbursement, and that is enough for the answer to
    // be preset.
    makeCompletedLibrary(3, true);
    LibraryBootstrap bootstrap(environment());
    ASSERT_EQ(bootstrap.state().kind, Kind::onboarding);
    EXPECT_TRUE(LibraryBootstrap::hasReimbursementData(*bootstrap.state().container));
}

TEST_F(LibraryBootstrapTest, aFollowUpWaitsForTheAnswerAndRunsOnceTheLatestOnly)
{
    makeCompletedLibrary();
    LibraryBootstrap bootstrap(environment());
    ASSERT_EQ(bootstrap.state().kind, Kind::onboarding);
    auto container = bootstrap.state().container;
    QStringList ran;
    // The question is still open, so both calls leave the state alone and only store their
    // follow-up. There is room for one: the second takes the place of the first.
    bootstrap.finishOpening(container, [&] { ran.append(QStringLiteral("first")); });
    bootstrap.finishOpening(container, [&] { ran.append(QStringLiteral("second")); });
    EXPECT_TRUE(ran.isEmpty());
    bootstrap.finishOnboarding(false, container);
    EXPECT_EQ(ran, QStringList{QStringLiteral("second")});
    // The follow-up was given up when it ran, so finishing once more does not repeat it.
    bootstrap.finishOpening(container);
    EXPECT_EQ(ran, QStringList{QStringLiteral("second")});
}

TEST_F(LibraryBootstrapTest,
       anImportThatMatchesShowsItsReportAndItsOrphanImagesBecomeReceiptsAfterTheQuestion)
{
    makeLegacyLibrary();
    auto fake = std::make_shared<FakeImport>();
    // Two steps make three importing states in all: the one in which the import begins, without
    // progress, and one for each step.
    fake->progress = {{LegacyImporter::Phase::copying, 0, 0}, {LegacyImporter::Phase::receipts, 5, 10}};
    // The counts in this row are all 2, so the totals match and the import is accepted.
    fake->report.books = {{QStringLiteral("Home"), 2, 2, foundation::Decimal(), foundation::Decimal(), 2,
                           foundation::Decimal()}};
    // One of the three names has no file, so two images can be taken.
    fake->report.orphanImages = {QStringLiteral("a.png"), QStringLiteral("missing.png"),
                                 QStringLiteral("b.png")};
    fake->report.autofillMode = 2;
    for (const char* name : {"a.png", "b.png"}) {
        QFile image(legacySource().imagesFolder() + u'/' + QLatin1String(name));
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        image.write(pngBytes(Qt::red));
    }
    LibraryBootstrap bootstrap(environmentWith(fake));
    ASSERT_TRUE(bootstrap.state().upgrading);
    QList<std::optional<LegacyImporter::Progress>> seen;
    // Connected before the import starts, so that the first importing state is recorded too.
    QObject::connect(&bootstrap, &LibraryBootstrap::stateChanged, [&] {
        if (bootstrap.state().kind == Kind::importing)
            seen.append(bootstrap.state().progress);
    });
    bootstrap.continueFromWelcome();
    // The call returns while the import is still to be waited for, so the end is not expected
    // before waitFor().
    EXPECT_EQ(bootstrap.state().kind, Kind::importing);
    waitFor(bootstrap, Kind::importFinished);
    EXPECT_EQ(fake->runs, 1);
    EXPECT_TRUE(fake->workFolder.endsWith(QStringLiteral("data/Quillbin3/MigrationWork")));
    EXPECT_FALSE(QFileInfo::exists(fake->workFolder)) << "the work folder goes after the run";
    // Start-up takes the marker away once the totals match; from then on the library counts as
    // complete.
    EXPECT_FALSE(location().hasImportMarker());
    // The mode found by the import becomes the application's setting.
    EXPECT_EQ(defaults_->integer(QStringLiteral("autofillSource")), 2);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0], std::nullopt) << "no progress until the first report";
    EXPECT_EQ(seen[2], (LegacyImporter::Progress{LegacyImporter::Phase::receipts, 5, 10}));

    // Continue with the images: they wait for the first-run answer.
    const auto report = bootstrap.state().report;
    auto container = bootstrap.state().container;
    // The report is captured by value, because the bootstrap's state moves on before the follow-up
    // runs.
    bootstrap.finishOpening(container,
                            [&bootstrap, report] { bootstrap.addOrphanImages(report->orphanImages); });
    ASSERT_EQ(bootstrap.state().kind, Kind::onboarding);
    // Still no receipts: the fake importer wrote none, and the images wait for the answer.
    EXPECT_EQ(count(*container, objectstore::FetchDescriptor::of<core::Receipt>()), 0);
    QSignalSpy taken(&bootstrap, &LibraryBootstrap::orphanImagesTaken);
    bootstrap.finishOnboarding(false, container);
    // The images may have been taken before this line is reached, and then wait() would not see
    // the signal, so the count is looked at first.
    ASSERT_TRUE(taken.count() > 0 || taken.wait(10'000));
    // a.png and b.png have the same bytes and still become two receipts; missing.png is passed
    // over without stopping the others.
    EXPECT_EQ(count(*container, objectstore::FetchDescriptor::of<core::Receipt>()), 2);
}

TEST_F(LibraryBootstrapTest, orphanImagesLargerThanTheIntakeLimitAreLeftOutUnread)
{
    makeLegacyLibrary();
    const QString folder = legacySource().imagesFolder();
    {
        QFile image(folder + QStringLiteral("/a.png"));
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        image.write(pngBytes(Qt::red));
    }
    // Sparse files, which take no room: one of 100 GB, one a byte over the limit.
    for (const auto& [name, size] : {std::pair{"huge.png", 100LL * 1000 * 1000 * 1000},
                                     std::pair{"over.png", ui::CaptureCoordinator::maxFileSize + 1}}) {
        const QString path = folder + u'/' + QLatin1String(name);
        // Opening the file creates it empty, and the temporary QFile closes it again at once.
        ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
        // truncate() also lengthens a file, and the added part takes up no disk blocks on file
        // systems that support holes. Reading 100 GB into memory would fail, so the size has to be
        // checked before the contents are read.
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), size), 0);
    }
    // The good image stands between the two large ones, so the test also shows that a skipped file
    // does not end the list.
    const auto images =
        readOrphanImages(legacySource(), false,
                         {QStringLiteral("huge.png"), QStringLiteral("a.png"), QStringLiteral("over.png")});
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images.front().second, QStringLiteral("a.png"));
    EXPECT_EQ(images.front().first, pngBytes(Qt::red));
}

TEST_F(LibraryBootstrapTest, anImportedFileIsDescribedWithItsKindPagesThumbnailAndDigest)
{
    const QByteArray png = pngBytes(Qt::red);
    struct Case {
        const char* what;
        QByteArray bytes;
        QString contentType;
        bool thumbnail;
    };
    // The cut PNG keeps its first 40 bytes: the signature of 8, the header chunk of 25 and 7 bytes
    // of the next chunk. Its kind can still be told, but there is no picture to draw, so it has a
    // type and no thumbnail.
    const Case cases[] = {
        {"a picture", png, QStringLiteral("public.png"), true},
        {"a picture cut short", png.left(40), QStringLiteral("public.png"), false},
        {"bytes of no known kind", QByteArray(40'000, 'x'), QStringLiteral("public.data"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const legacyimport::PictureFacts facts = describeImportedFile(c.bytes);
        EXPECT_EQ(facts.contentType, c.contentType);
        // Even bytes of an unknown kind count as one page.
        EXPECT_EQ(facts.pageCount, 1);
        EXPECT_EQ(facts.thumbnail.has_value(), c.thumbnail);
        // The digest is taken over the bytes as given, in lower-case hexadecimal, also when they
        // cannot be read as a picture.
        EXPECT_EQ(facts.sha256,
                  QString::fromLatin1(QCryptographicHash::hash(c.bytes, QCryptographicHash::Sha256).toHex()));
    }
}

TEST_F(LibraryBootstrapTest, anImportsOwnReaderProcessesDescribeFilesAsTheApplicationsDo)
{
    const QByteArray jpeg = jpegBytes(QSize(360, 480), QColor(20, 120, 200), 80);
    ASSERT_FALSE(jpeg.isEmpty());
    // Two good pictures, a JPEG cut in half and bytes of no known kind, so both ways are compared
    // on failures as well as on successes.
    const QByteArray files[] = {pngBytes(Qt::red), jpeg, jpeg.left(jpeg.size() / 2), QByteArray(40'000, 'x')};
    // Given the application's parser in reader processes
    extraction::ReaderPool shared(QStringLiteral(QB_READER), 1);
    // The parser installed here works through the pool above, so it has to be replaced before the
    // pool goes at the end of the test.
    capture::FileParser::install(std::make_shared<ui::ReaderFileParser>(shared));
    {
        // When an import describes its files in processes of its own
        const legacyimport::DescribePicture describe = importDescriber(2);
        for (const QByteArray& bytes : files) {
            const legacyimport::PictureFacts own = describe(bytes);
            const legacyimport::PictureFacts application = describeImportedFile(bytes);
            // Then they get what the application's readers give them
            EXPECT_EQ(own.contentType, application.contentType);
            EXPECT_EQ(own.pageCount, application.pageCount);
            EXPECT_EQ(own.thumbnail, application.thumbnail);
            EXPECT_EQ(own.sha256, application.sha256);
        }
        // Two empty thumbnails would also be equal, so this makes sure that a good picture does
        // get one.
        EXPECT_TRUE(describe(jpeg).thumbnail.has_value());
    }
    capture::FileParser::install(std::make_shared<testsupport::InProcessFileParser>());
    // and with the parser in this process they are described by it
    const legacyimport::PictureFacts here = importDescriber(2)(jpeg);
    EXPECT_EQ(here.thumbnail, describeImportedFile(jpeg).thumbnail);
}

// A photo cut to a third still reads as bytes: it comes over attached,
// drawn or not, however the application parses pictures.
TEST_F(LibraryBootstrapTest, aPictureCutShortIsBroughtOverAttached)
{
    // A larger picture than elsewhere, so that a third of its bytes is still a JPEG with its
    // beginning intact.
    const QByteArray jpeg = jpegBytes(QSize(600, 800), QColor(200, 80, 40), 90);
    ASSERT_FALSE(jpeg.isEmpty());
    const QByteArray cut = jpeg.left(jpeg.size() / 3);
    {
        // The inner scope closes the old store before the import reads it.
        legacyimport::testing::LegacyStoreFixture store(legacySource().folder, 4);
        store.insert(QStringLiteral("Apodikseis"),
                     {{"POSO", 12.5}, {"IMAGENAME", QStringLiteral("photo.jpg")}});
        store.addImage(QStringLiteral("photo.jpg"), cut);
    }
    // Made outside the loop, because the parser installed in the second round uses it until the
    // end of the test.
    extraction::ReaderPool readers(QStringLiteral(QB_READER), 1);
    // The first round uses the parser from SetUp(), the second installs one with reader processes;
    // what is brought over must be the same.
    for (const bool inReaderProcesses : {false, true}) {
        SCOPED_TRACE(inReaderProcesses ? "pictures parsed in reader processes" : "parsed here");
        if (inReaderProcesses)
            capture::FileParser::install(std::make_shared<ui::ReaderFileParser>(readers));
        // Each round imports into a library of its own. In a shared one the merge of the second
        // round would meet the attachment of the first.
        QTemporaryDir library;
        auto opened =
            core::LibraryStore::openContainer(library.filePath(QStringLiteral("Library")), std::nullopt);
        ASSERT_TRUE(opened.ok());
        std::shared_ptr<objectstore::ModelContainer> container(std::move(*opened));
        const std::atomic_bool cancel = false;
        // This is the standard importer and not the fake, so the old store is read and the
        // attachment really written. No progress function is passed.
        auto result =
            runLegacyImport(standardLegacyImportRunner(), legacySource(), false, LegacyImporter::Mode::merge,
                            container, {}, cancel, dir_.filePath(QStringLiteral("data")));
        ASSERT_TRUE(result.ok()) << legacyImportErrorText(result.error()).toStdString();
        EXPECT_EQ(result->attachmentsImported, 1);
        EXPECT_TRUE(result->missingAttachments.isEmpty())
            << result->missingAttachments.join(u',').toStdString();
        auto attachments = container->mainContext().fetch<core::ReceiptAttachment>(
            objectstore::FetchDescriptor::of<core::ReceiptAttachment>());
        ASSERT_TRUE(attachments.ok());
        ASSERT_EQ(attachments->size(), 1);
        const auto& attachment = attachments->front();
        EXPECT_EQ(attachment->contentType(), QStringLiteral("public.jpeg"));
        EXPECT_EQ(attachment->originalFilename(), QStringLiteral("photo.jpg"));
        // The bytes must arrive exactly as they were, cut and not encoded anew; the digest below
        // is taken from the same bytes.
        EXPECT_EQ(attachment->blob()->data(), cut);
        EXPECT_EQ(attachment->sha256(),
                  QString::fromLatin1(QCryptographicHash::hash(cut, QCryptographicHash::Sha256).toHex()));
    }
    // Has to come before the pool is destroyed, since the installed parser still uses it.
    capture::FileParser::install(std::make_shared<testsupport::InProcessFileParser>());
}

// What a killed first-launch import left (a copy of the old store) goes at
// the next launch, before anything else.
TEST_F(LibraryBootstrapTest, theSnapshotOfAKilledImportIsRemovedAtTheNextLaunch)
{
    const QString work = dir_.filePath(QStringLiteral("data/Quillbin3/MigrationWork"));
    // A folder with a unique name inside the work folder, as a run that never got to clean up
    // leaves behind.
    const QString left = work + QStringLiteral("/5D0B6A4E-2C1F-4E8A-9B7D-3F6C1A2E4B8D");
    ASSERT_TRUE(QDir().mkpath(left));
    QFile store(left + QStringLiteral("/QuillbinData"));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.write(QByteArray(4096, 'x'));
    store.close();
    LibraryBootstrap bootstrap(environment());
    // Building the bootstrap is enough to remove it. The work folder goes too, as nothing else is
    // in it.
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_FALSE(QFileInfo::exists(work));
}

// Imports into two libraries share the work folder: one that ends takes
// its own snapshot away, not the other's.
TEST_F(LibraryBootstrapTest, anImportThatEndsLeavesAnotherImportsSnapshot)
{
    // A second folder in the same work folder, as if another import were still using it.
    const QString other = dir_.filePath(QStringLiteral("data/Quillbin3/MigrationWork/Other/QuillbinData"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(other).path()));
    QFile store(other);
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.close();
    const std::atomic_bool cancel = false;
    // Ends at once with an empty report and never touches the container, which is why null can be
    // passed for it below.
    const LegacyImportRunner runner =
        [](const LegacyImporter&, std::shared_ptr<objectstore::ModelContainer>, const ImportProgressFunction&,
           const std::atomic_bool&) -> LegacyImportResult { return ImportReport{}; };
    auto result = runLegacyImport(runner, legacySource(), false, LegacyImporter::Mode::merge, nullptr, {},
                                  cancel, dir_.filePath(QStringLiteral("data")));
    EXPECT_TRUE(result.ok());
    // The work folder may go only when it is empty. Removing it as a whole at the end of one
    // import would take the store away from the other while it is being read.
    EXPECT_TRUE(QFileInfo::exists(other));
}

TEST_F(LibraryBootstrapTest, aCopyThatFailsTellsTheSystemsWordsNotAMissingLibrary)
{
    using legacyimport::LegacyImportError;
    // The name of the file and the system's own words go into the message, so that a full disk is
    // not mistaken for an old library that is not there.
    const QString text = legacyImportErrorText(LegacyImportFailure{
        LegacyImportError{LegacyImportError::Kind::fileSystem, QStringLiteral("QuillbinData"),
                          QStringLiteral("No space left on device")},
        {}});
    EXPECT_EQ(text,
              QStringLiteral("The Quillbin 2 library could not be copied (“QuillbinData”: No space left on "
                             "device)."));
}

TEST_F(LibraryBootstrapTest, aFailedImportOffersTryAgainAndStartEmpty)
{
    makeLegacyLibrary();
    auto fake = std::make_shared<FakeImport>();
    fake->failure = LegacyImportFailure{
        legacyimport::LegacyImportError{legacyimport::LegacyImportError::Kind::libraryNotFound, {}}, {}};
    LibraryBootstrap bootstrap(environmentWith(fake));
    bootstrap.continueFromWelcome();
    waitFor(bootstrap, Kind::importFailed);
    EXPECT_EQ(bootstrap.state().message, QStringLiteral("No Quillbin 2 library was found in that folder."));
    // The state keeps the source, so that Try Again can use it without asking for the folder
    // again.
    ASSERT_TRUE(bootstrap.state().source);
    EXPECT_EQ(*bootstrap.state().source, legacySource());
    // If the application ends here, the marker makes the next launch discard what was written.
    EXPECT_TRUE(location().hasImportMarker()) << "the partial library stays marked";

    // Try Again runs the import from the beginning.
    fake->failure.reset();
    // The failure has been cleared and the counts are all 1, so the second run matches. No import
    // is running now, so the fake can be changed without a race.
    fake->report.books = {{QStringLiteral("Home"), 1, 1, foundation::Decimal(), foundation::Decimal(), 1,
                           foundation::Decimal()}};
    bootstrap.beginImport(*bootstrap.state().source, std::nullopt, false);
    waitFor(bootstrap, Kind::importFinished);
    // The importer ran a second time in full; the second attempt did not reuse the result of the
    // first.
    EXPECT_EQ(fake->runs, 2);
}

TEST_F(LibraryBootstrapTest, totalsThatDoNotMatchKeepTheMarkerAndStartEmptyThrowsThePartialLibraryAway)
{
    makeLegacyLibrary();
    auto fake = std::make_shared<FakeImport>();
    // The counts are 2, 2 and then 1. The importer itself reports success, so it is start-up that
    // compares them and refuses the library.
    fake->report.books = {{QStringLiteral("Home"), 2, 2, foundation::Decimal(), foundation::Decimal(), 1,
                           foundation::Decimal()}};
    LibraryBootstrap bootstrap(environmentWith(fake));
    bootstrap.continueFromWelcome();
    waitFor(bootstrap, Kind::importFailed);
    EXPECT_EQ(
        bootstrap.state().message,
        QStringLiteral("The imported totals did not match your Quillbin 2 library, so the import was not "
                       "used. Your old data is unchanged."));
    EXPECT_TRUE(location().hasImportMarker());
    EXPECT_FALSE(defaults_->contains(QStringLiteral("autofillSource")));

    // Starting empty has to clear the partial library first. The marker is gone afterwards and the
    // library that stands there is a new, complete one.
    bootstrap.startEmpty();
    ASSERT_EQ(bootstrap.state().kind, Kind::onboarding);
    EXPECT_FALSE(location().hasImportMarker());
    EXPECT_TRUE(location().hasCompletedLibrary());
}

TEST_F(LibraryBootstrapTest, progressThatArrivesAfterTheImportEndedChangesNothing)
{
    makeLegacyLibrary();
    auto fake = std::make_shared<FakeImport>();
    // A percent sign with a number and markup in the text show that the message is passed on as it
    // is, without filling in or stripping anything.
    fake->failure = LegacyImportFailure{std::nullopt, QStringLiteral("Disk full %1 <b>x</b>")};
    LibraryBootstrap bootstrap(environmentWith(fake));
    bootstrap.continueFromWelcome();
    waitFor(bootstrap, Kind::importFailed);
    EXPECT_EQ(bootstrap.state().message, QStringLiteral("Disk full %1 <b>x</b>"));
    // The spy is set after the failure, and 50 ms of event loop let anything still queued from the
    // run arrive; the state must not go back to importing.
    QSignalSpy spy(&bootstrap, &LibraryBootstrap::stateChanged);
    spy.wait(50);
    EXPECT_EQ(bootstrap.state().kind, Kind::importFailed);
}

// --- Restore across a relaunch ---------------------------------------------

TEST_F(LibraryBootstrapTest, aRestoreAskedForBeforeTheRelaunchIsCarriedOutAndTold)
{
    makeCompletedLibrary(2);
    defaults_->setValue(QStringLiteral("onboardingCompleted"), true);
    // The backup is made while the library holds two receipts.
    auto backup = core::LibraryBackup::createBackup(
        location().folder, backupsFolder(), core::LibraryBackup::Kind::manual, foundation::Date::now());
    ASSERT_TRUE(backup.ok()) << backup.error().description().toStdString();
    {
        // A third receipt is added after the backup, so the count tells later which library is
        // open: 3 for the old one, 2 for the restored one. The scope closes the store again.
        auto opened = core::LibraryStore::openContainer(location().folder, std::nullopt);
        ASSERT_TRUE(opened.ok());
        (*opened)->mainContext().insert(core::Receipt::make(foundation::Decimal(), QStringLiteral("GBP")));
        ASSERT_TRUE((*opened)->mainContext().save().ok());
    }

    // The running application asks, with sync on, and relaunches.
    defaults_->setValue(QStringLiteral("syncsWithICloud"), true);
    {
        // Ends with its scope, as the old process would, so that it no longer holds the store when
        // the next bootstrap replaces it.
        LibraryBootstrap running(environment());
        ASSERT_EQ(running.state().kind, Kind::ready);
        running.restoreBackup(*backup);
        // Asking only stores the request and relaunches. The library stays open and ready here,
        // because it is not exchanged under a running application.
        EXPECT_EQ(relaunches_, 1);
        EXPECT_EQ(running.state().kind, Kind::ready);
    }
    // Asking for a restore has turned sync off, before the restored library is opened for the
    // first time.
    EXPECT_EQ(defaults_->boolean(QStringLiteral("syncsWithICloud")), false);

    // The new process restores before it opens the library.
    LibraryBootstrap relaunched(environment());
    ASSERT_EQ(relaunched.state().kind, Kind::ready);
    // Two receipts again: the restore took place before the store was opened.
    EXPECT_EQ(count(*relaunched.state().container, objectstore::FetchDescriptor::of<core::Receipt>()), 2);
    ASSERT_TRUE(relaunched.restoreMessage());
    // The name of the backup in the middle is chosen during the restore, so only the text around
    // it is compared.
    EXPECT_TRUE(relaunched.restoreMessage()->startsWith(
        QStringLiteral("The backup was restored. The library as it was before is kept as the backup “")));
    EXPECT_TRUE(relaunched.restoreMessage()->endsWith(QStringLiteral("”.")));
    relaunched.clearRestoreMessage();
    EXPECT_FALSE(relaunched.restoreMessage());

    // Nothing pending the next time.
    LibraryBootstrap again(environment());
    // The request was used up by the launch that carried it out; otherwise each launch would put
    // the library back to the old state.
    EXPECT_FALSE(again.restoreMessage());
}

TEST_F(LibraryBootstrapTest, aRestoreOverADamagedLibraryIsToldAsDoneThoughNoBackupOfTheOldOneCouldBeMade)
{
    makeCompletedLibrary(2);
    auto backup = core::LibraryBackup::createBackup(
        location().folder, backupsFolder(), core::LibraryBackup::Kind::manual, foundation::Date::now());
    ASSERT_TRUE(backup.ok());
    // The log and shared memory files go along with the store, so that SQLite has nothing left
    // from which to read the old contents.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(location().storeURL() + QLatin1String(suffix));
    QFile damaged(location().storeURL());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(8192, 'z'));
    damaged.close();
    // The request is made directly, with this process's id and the present time, since no
    // bootstrap has to be running for it.
    ASSERT_TRUE(core::LibraryBackup::requestRestore(backup->path, location().folder, ::getpid(),
                                                    foundation::Date::now())
                    .ok());

    LibraryBootstrap bootstrap(environment());
    ASSERT_TRUE(bootstrap.restoreMessage());
    // The restore is reported as done although the old library could not be checked. The message
    // says where it is kept, because no ordinary backup of it exists.
    EXPECT_EQ(
        *bootstrap.restoreMessage(),
        QStringLiteral("The backup was restored. The library as it was before could not be checked, so it is "
                       "kept unchanged as a folder in the backups folder."));
    ASSERT_EQ(bootstrap.state().kind, Kind::onboarding);
    // Both receipts come from the backup, as the damaged file held none.
    EXPECT_EQ(count(*bootstrap.state().container, objectstore::FetchDescriptor::of<core::Receipt>()), 2);
}

TEST_F(LibraryBootstrapTest, aRestoreRequestThatIsTooOldIsDroppedAndSaidSo)
{
    makeCompletedLibrary(1);
    auto backup = core::LibraryBackup::createBackup(
        location().folder, backupsFolder(), core::LibraryBackup::Kind::manual, foundation::Date::now());
    ASSERT_TRUE(backup.ok());
    // One hour in the past, which is too long ago for a request that is meant to be followed by a
    // relaunch at once.
    const auto longAgo = foundation::Date::fromUnixSeconds(foundation::Date::now().unixSeconds() - 3600);
    ASSERT_TRUE(
        core::LibraryBackup::requestRestore(backup->path, location().folder, ::getpid(), longAgo).ok());
    LibraryBootstrap bootstrap(environment());
    ASSERT_TRUE(bootstrap.restoreMessage());
    // The message also says how to ask again, since the dropped request is not kept for a later
    // launch.
    EXPECT_EQ(
        *bootstrap.restoreMessage(),
        QStringLiteral("A restore asked for earlier was dropped, because a restore is carried out only right "
                       "after you ask for it. The library was not changed. To restore the backup, choose it "
                       "again in Settings > Backups."));
    // The library opens as on a launch without a request; the question comes up because this test
    // stored no answer to it.
    EXPECT_EQ(bootstrap.state().kind, Kind::onboarding);
}

TEST_F(LibraryBootstrapTest, askingToRestoreSomethingThatIsNoBackupFailsWithoutRelaunching)
{
    makeCompletedLibrary(1);
    LibraryBootstrap bootstrap(environment());
    // The path lies in the temporary folder, where nothing of that name exists.
    core::LibraryBackup::Backup notABackup{dir_.filePath(QStringLiteral("nothing")), {}};
    bootstrap.restoreBackup(notABackup);
    EXPECT_EQ(bootstrap.state().kind, Kind::failed);
    EXPECT_FALSE(bootstrap.state().message.isEmpty());
    // A relaunch would come back with nothing to restore, so the error is shown in the running
    // application instead.
    EXPECT_EQ(relaunches_, 0);
}

} // namespace
} // namespace qb::app
