/*
 * Checks the desktop entry that offers the program for PDF files: which executable it may point
 * at, when it counts as broken, and when the person is asked to link it again. An AppLocation
 * describes the running program and its surroundings, and Defaults holds what was added, the
 * linked path and the path last asked about. addToPDFMenu picks a target, writes the entry and the
 * KRunner file, then records the target; brokenPDFMenuLinkPath and checkPDFMenuLink later judge
 * that record. The fixture places all this in a temporary home, while the last two tests look at
 * the real user and process.
 */
#include "Platform/Desktop/PDFMenuLink.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/SearchIndex/DesktopSearch.h"

#include "CoreApplication.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::desktop {
namespace {

namespace link = PDFMenuLink;
using foundation::Defaults;

class PDFMenuLinkTest : public ::testing::Test {
protected:
    // The home folder has to exist and home_ be set before makeExecutable is called, since that
    // builds its paths from home_.
    void SetUp() override
    {
        qb::testsupport::coreApplication();
        ASSERT_TRUE(dir_.isValid());
        home_ = dir_.filePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(home_));
        location_.homeDirectory = home_;
        location_.dataHome = home_ + QStringLiteral("/.local/share");
        location_.executablePath = makeExecutable(QStringLiteral("build/tallyworth"));
        // Only named here and not created, so a test starts without an installed copy unless it
        // makes one.
        location_.installedCopies = {home_ + QStringLiteral("/.local/bin/tallyworth")};
        // Reads readOnlyMount_ at the time of each call. The mount is only pretended, so no real
        // read-only disc is needed.
        location_.isReadOnlyMount = [this](const QString& path) { return path.startsWith(readOnlyMount_); };
        // The settings lie beside the home folder and not in it.
        defaults_ = std::make_unique<Defaults>(dir_.filePath(QStringLiteral("settings/Settings.json")));
    }

    // Makes a file under the home folder with `mode`; answers its path.
    QString makeFile(const QString& relative, mode_t mode)
    {
        const QString path = home_ + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The literal is split because E is a hex digit, and \x7fE would be read as a single
        // escape. The four bytes are the start of an ELF file; the result has the look of a
        // program but cannot run.
        file.write("\x7f"
                   "ELF");
        // The mode is set with chmod afterwards because the mode of a newly created file depends
        // on the umask.
        file.close();
        ::chmod(QFile::encodeName(path).constData(), mode);
        return path;
    }
    QString makeExecutable(const QString& relative) { return makeFile(relative, 0755); }
    QString entryPath() const
    {
        return location_.applicationsFolder() + QStringLiteral("/tallyworth.desktop");
    }

    // Declared first and so destroyed last: defaults_ is gone before its folder is removed.
    QTemporaryDir dir_;
    QString home_;
    QString readOnlyMount_ = QStringLiteral("/media/disc/");
    AppLocation location_;
    std::unique_ptr<Defaults> defaults_;
};

TEST_F(PDFMenuLinkTest, staleCopies)
{
    const QString sameName = makeExecutable(QStringLiteral("other/tallyworth"));
    const QString otherName = makeExecutable(QStringLiteral("other/tallyworth-old"));
    // Has the right name, as the dangling link and the folder below do, so the name cannot be what
    // makes these stale.
    const QString notExecutable = makeFile(QStringLiteral("plain/tallyworth"), 0644);
    const QString linkToSelf = home_ + QStringLiteral("/links/tw");
    QDir().mkpath(home_ + QStringLiteral("/links"));
    // The first argument is the file pointed at, the second the link to create.
    QFile::link(location_.executablePath, linkToSelf);
    const QString dangling = home_ + QStringLiteral("/links/tallyworth");
    QFile::link(home_ + QStringLiteral("/gone"), dangling);
    QDir().mkpath(home_ + QStringLiteral("/folder/tallyworth"));

    // A path that resolves to the running executable is never stale, whatever its name, as the
    // link called tw shows. Any other path has to lead to an existing file that can be executed
    // and is called tallyworth; the cases below each break one of these conditions.
    const struct {
        const char* name;
        QString path;
        bool stale;
    } cases[] = {
        {"this executable", location_.executablePath, false},
        {"this executable, unclean path", home_ + QStringLiteral("/build/./x/../tallyworth"), false},
        {"a link to this executable, under another name", linkToSelf, false},
        {"an executable of the same name elsewhere", sameName, false},
        {"an executable of another name", otherName, true},
        {"a file without execute bits", notExecutable, true},
        {"nothing there", home_ + QStringLiteral("/missing/tallyworth"), true},
        {"a link to nothing", dangling, true},
        {"a folder", home_ + QStringLiteral("/folder/tallyworth"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(link::isStaleAppCopy(c.path, location_), c.stale) << c.name;
}

TEST_F(PDFMenuLinkTest, temporaryLocations)
{
    // The temporary paths are not created, so the answer comes from the path's text and the mount
    // check. Folder names have to match whole: .Trash and .Trash-1000 count, .Trashcan and
    // Downloads-old do not. Downloads counts only under this person's home folder.
    const struct {
        const char* name;
        QString path;
        bool temporary;
    } cases[] = {
        {"a trash folder", QStringLiteral("/srv/x/.Trash/tallyworth"), true},
        {"a per-user trash on a volume", QStringLiteral("/media/usb/.Trash-1000/files/tallyworth"), true},
        {"the person's trash", home_ + QStringLiteral("/.local/share/Trash/files/tallyworth"), true},
        {"Downloads", home_ + QStringLiteral("/Downloads/tallyworth"), true},
        {"deep in Downloads", home_ + QStringLiteral("/Downloads/tw-1.0/bin/tallyworth"), true},
        {"a read-only mount", readOnlyMount_ + QStringLiteral("tallyworth"), true},
        {"a writable mount", QStringLiteral("/media/usb/tallyworth"), false},
        {"a folder named like Downloads", home_ + QStringLiteral("/Downloads-old/tallyworth"), false},
        {"a folder named like the trash", QStringLiteral("/srv/.Trashcan/tallyworth"), false},
        {"Downloads of someone else", QStringLiteral("/home/other/Downloads/tallyworth"), false},
        {"a build folder", location_.executablePath, false},
        {"the system's folders, even read-only", QStringLiteral("/usr/lib/tallyworth/tallyworth"), false},
    };
    readOnlyMount_ = QStringLiteral("/media/disc/");
    for (const auto& c : cases)
        EXPECT_EQ(link::isTemporaryAppLocation(c.path, location_), c.temporary) << c.name;

    // Now each path claims to be on a read-only mount. The system's folders stay exempt, but only
    // at the start of a path: the second one merely contains /usr/bin further in and is temporary.
    location_.isReadOnlyMount = [](const QString&) { return true; };
    EXPECT_FALSE(link::isTemporaryAppLocation(QStringLiteral("/usr/lib/tallyworth/tallyworth"), location_));
    EXPECT_TRUE(link::isTemporaryAppLocation(QStringLiteral("/tmp/.mount_tw/usr/bin/tallyworth"), location_));
}

TEST_F(PDFMenuLinkTest, aWritableFolderIsNoReadOnlyMount)
{
    EXPECT_FALSE(link::isReadOnlyMount(dir_.path()));
    // A path that does not exist answers false too, so a failed lookup is not taken for a
    // read-only mount.
    EXPECT_FALSE(link::isReadOnlyMount(dir_.filePath(QStringLiteral("missing/x"))));
}

TEST_F(PDFMenuLinkTest, linkTarget)
{
    const QString installed = home_ + QStringLiteral("/.local/bin/tallyworth");
    // Three outcomes are tried. A program in a bin folder or under /opt is its own target. One in
    // a temporary place needs a usable installed copy, and without it there is no target. One in a
    // build folder prefers the installed copy but falls back to itself.
    const struct {
        const char* name;
        QString running;
        // Prepares the disk for the case, and in two cases also replaces the list of installed
        // copies.
        std::function<void()> install;
        std::optional<QString> target;
    } cases[] = {
        {"running from /usr/bin", QStringLiteral("/usr/bin/tallyworth"), [] {},
         QStringLiteral("/usr/bin/tallyworth")},
        {"running from /usr/local/bin", QStringLiteral("/usr/local/bin/tallyworth"), [] {},
         QStringLiteral("/usr/local/bin/tallyworth")},
        {"running from ~/.local/bin", installed,
         [&] { makeExecutable(QStringLiteral(".local/bin/tallyworth")); }, installed},
        {"running from /opt", QStringLiteral("/opt/tallyworth/bin/tallyworth"), [] {},
         QStringLiteral("/opt/tallyworth/bin/tallyworth")},
        {"Downloads with a copy installed", home_ + QStringLiteral("/Downloads/tallyworth"),
         [&] { makeExecutable(QStringLiteral(".local/bin/tallyworth")); }, installed},
        {"Downloads with only a copy of another name", home_ + QStringLiteral("/Downloads/tallyworth"),
         [&] {
             // This copy can run, and the next line puts it on the list, so only its name rules it
             // out.
             makeExecutable(QStringLiteral(".local/bin/tallyworth-old"));
             location_.installedCopies = {home_ + QStringLiteral("/.local/bin/tallyworth-old")};
         },
         std::nullopt},
        {"Downloads with a copy that cannot run", home_ + QStringLiteral("/Downloads/tallyworth"),
         [&] { makeFile(QStringLiteral(".local/bin/tallyworth"), 0644); }, std::nullopt},
        {"Downloads with a copy outside the bin folders", home_ + QStringLiteral("/Downloads/tallyworth"),
         [&] { location_.installedCopies = {makeExecutable(QStringLiteral("apps/tallyworth"))}; },
         std::nullopt},
        {"Downloads, nothing installed", home_ + QStringLiteral("/Downloads/tallyworth"), [] {},
         std::nullopt},
        {"a read-only disc, nothing installed", readOnlyMount_ + QStringLiteral("tallyworth"), [] {},
         std::nullopt},
        {"a build folder with a copy installed", home_ + QStringLiteral("/build/tallyworth"),
         [&] { makeExecutable(QStringLiteral(".local/bin/tallyworth")); }, installed},
        {"a build folder, nothing installed", home_ + QStringLiteral("/build/tallyworth"), [] {},
         home_ + QStringLiteral("/build/tallyworth")},
    };
    for (const auto& c : cases) {
        // Removes what the case before installed; otherwise its copy would still be found.
        QDir(home_ + QStringLiteral("/.local/bin")).removeRecursively();
        location_.installedCopies = {installed};
        location_.executablePath = c.running;
        // Runs after the resets above, because it may replace installedCopies, which would
        // otherwise be overwritten.
        c.install();
        EXPECT_EQ(link::pdfMenuLinkTarget(location_), c.target) << c.name;
    }
}

TEST_F(PDFMenuLinkTest, brokenLinkPath)
{
    const QString sameName = makeExecutable(QStringLiteral("installed/tallyworth"));
    const QString otherName = makeExecutable(QStringLiteral("installed/other-app"));
    // An entry counts as broken only if it was added and its target is stale. Without a recorded
    // target, /usr/bin/tallyworth is the path reported. The path returned is the broken one, not a
    // suggestion for a new one.
    const struct {
        const char* name;
        std::optional<bool> added;
        std::optional<QString> linkedPath;
        std::optional<QString> broken;
    } cases[] = {
        {"never added", std::nullopt, std::nullopt, std::nullopt},
        {"added false", false, sameName, std::nullopt},
        {"added, target not recorded", true, std::nullopt, QStringLiteral("/usr/bin/tallyworth")},
        {"recorded target gone", true, home_ + QStringLiteral("/gone/tallyworth"),
         home_ + QStringLiteral("/gone/tallyworth")},
        {"recorded target is another program", true, otherName, otherName},
        {"recorded target is this executable", true, location_.executablePath, std::nullopt},
        {"recorded target is a same-named copy", true, sameName, std::nullopt},
    };
    for (const auto& c : cases) {
        // Both keys are written in every case, with an empty QVariant where the case has no value,
        // so nothing carries over from the one before.
        defaults_->setValue(link::addedKey, c.added ? QVariant(*c.added) : QVariant());
        defaults_->setValue(link::linkedPathKey, c.linkedPath ? QVariant(*c.linkedPath) : QVariant());
        EXPECT_EQ(link::brokenPDFMenuLinkPath(*defaults_, location_), c.broken) << c.name;
    }
}

TEST_F(PDFMenuLinkTest, theRelinkQuestionComesOncePerBrokenPath)
{
    // Given an entry made before its target was recorded
    defaults_->setValue(link::addedKey, true);

    // A modal window at launch: no question, nothing recorded
    EXPECT_FALSE(link::checkPDFMenuLink(*defaults_, location_, true));
    // A record made now would keep the next launch from asking, although the person never saw the
    // question.
    EXPECT_FALSE(defaults_->contains(link::relinkAskedForKey));

    // The next launch asks, and records the path it asked about
    EXPECT_TRUE(link::checkPDFMenuLink(*defaults_, location_, false));
    // No target was recorded, so the path asked about is the assumed one.
    EXPECT_EQ(defaults_->text(link::relinkAskedForKey), std::optional(QStringLiteral("/usr/bin/tallyworth")));

    // Not again for the same path
    EXPECT_FALSE(link::checkPDFMenuLink(*defaults_, location_, false));

    // A new broken path is asked about once more
    const QString moved = home_ + QStringLiteral("/moved/tallyworth");
    // The record holds a path and not a mere flag, which is why a different broken path brings the
    // question back.
    defaults_->setValue(link::linkedPathKey, moved);
    EXPECT_TRUE(link::checkPDFMenuLink(*defaults_, location_, false));
    EXPECT_EQ(defaults_->text(link::relinkAskedForKey), std::optional(moved));
    EXPECT_FALSE(link::checkPDFMenuLink(*defaults_, location_, false));

    // A sound entry asks nothing and leaves the record alone
    defaults_->setValue(link::linkedPathKey, location_.executablePath);
    EXPECT_FALSE(link::checkPDFMenuLink(*defaults_, location_, false));
    // The record still names the moved path, although the entry now points at a working program.
    EXPECT_EQ(defaults_->text(link::relinkAskedForKey), std::optional(moved));
}

TEST_F(PDFMenuLinkTest, addingWritesTheEntryAndRecordsItsTarget)
{
    const auto result = link::addToPDFMenu(*defaults_, location_, link::AddChoice::add);

    ASSERT_EQ(result.kind, link::AddResult::Kind::added);
    EXPECT_EQ(result.target, location_.executablePath);
    EXPECT_EQ(result.entryPath, entryPath());
    // Read back from the file on disk, so this checks what was really written and not just the
    // returned result.
    EXPECT_EQ(DesktopEntry::execTarget(entryPath()), std::optional(location_.executablePath));
    EXPECT_EQ(defaults_->boolean(link::addedKey), std::optional(true));
    EXPECT_EQ(defaults_->text(link::linkedPathKey), std::optional(location_.executablePath));
    // The entry just made must not count as broken, or the next launch would ask about it.
    EXPECT_EQ(link::brokenPDFMenuLinkPath(*defaults_, location_), std::nullopt);
    // KRunner finds the receipt search beside the person's entry.
    QFile runner(location_.dataHome + QStringLiteral("/krunner/dbusplugins/") +
                 searchindex::DesktopSearchFiles::runnerFileName());
    ASSERT_TRUE(runner.open(QIODevice::ReadOnly));
    EXPECT_EQ(runner.readAll(), searchindex::DesktopSearchFiles::runner());
    // The mask picks out two bits, and the comparison asks for exactly one of them: others may
    // read the file but not write it.
    EXPECT_EQ(runner.permissions() & (QFile::ReadOther | QFile::WriteOther), QFile::ReadOther);
}

TEST_F(PDFMenuLinkTest, addingPointsAtTheInstalledCopyWhenRunningFromDownloads)
{
    // Created at the very path SetUp put into installedCopies, so no change to the list is needed.
    const QString installed = makeExecutable(QStringLiteral(".local/bin/tallyworth"));
    location_.executablePath = makeExecutable(QStringLiteral("Downloads/tallyworth"));

    const auto result = link::addToPDFMenu(*defaults_, location_, link::AddChoice::add);

    ASSERT_EQ(result.kind, link::AddResult::Kind::added);
    // The entry names the installed copy and not the running program, whose place in Downloads is
    // temporary.
    EXPECT_EQ(DesktopEntry::execTarget(entryPath()), std::optional(installed));
    EXPECT_EQ(defaults_->text(link::linkedPathKey), std::optional(installed));
}

TEST_F(PDFMenuLinkTest, cancellingOrHavingToMoveChangesNothing)
{
    // The program runs from the build folder, which is a valid target, so only the choice stops
    // the addition.
    const auto cancelled = link::addToPDFMenu(*defaults_, location_, link::AddChoice::cancel);
    EXPECT_EQ(cancelled.kind, link::AddResult::Kind::cancelled);

    location_.executablePath = makeExecutable(QStringLiteral("Downloads/tallyworth"));
    // Having to move is decided before the choice is looked at, so both choices give the same
    // result.
    for (auto choice : {link::AddChoice::add, link::AddChoice::cancel}) {
        const auto needsMove = link::addToPDFMenu(*defaults_, location_, choice);
        EXPECT_EQ(needsMove.kind, link::AddResult::Kind::needsMove);
    }

    EXPECT_FALSE(QFileInfo::exists(entryPath()));
    // An empty list of keys covers the whole test: neither the cancelled call nor the two others
    // wrote a setting.
    EXPECT_TRUE(defaults_->keys().isEmpty());
}

TEST_F(PDFMenuLinkTest, aFailedWriteKeepsTheSettings)
{
    defaults_->setValue(link::addedKey, true);
    defaults_->setValue(link::linkedPathKey, QStringLiteral("/old/tallyworth"));
    // The applications folder's place holds a file.
    QDir().mkpath(location_.dataHome);
    // A file in the folder's place makes the write fail for root as well, whom permission bits
    // would not stop.
    qb::testsupport::writeNewFile(location_.applicationsFolder(), "not a folder");

    const auto result = link::addToPDFMenu(*defaults_, location_, link::AddChoice::add);

    ASSERT_EQ(result.kind, link::AddResult::Kind::failed);
    ASSERT_TRUE(result.error.has_value());
    // The error names the folder that could not be used, not the entry file inside it.
    EXPECT_EQ(result.error->path, location_.applicationsFolder());
    // The old target survives, so the settings may be changed only after the files have been
    // written.
    EXPECT_EQ(defaults_->text(link::linkedPathKey), std::optional(QStringLiteral("/old/tallyworth")));
}

TEST_F(PDFMenuLinkTest, aRunnerEntryThatCannotBeWrittenFailsTheAddition)
{
    // The runners folder's place holds a file.
    QDir().mkpath(location_.dataHome + QStringLiteral("/krunner"));
    // The applications folder is left free this time, so the failure comes from the runner file
    // alone.
    qb::testsupport::writeNewFile(location_.runnersFolder(), "not a folder");

    const auto result = link::addToPDFMenu(*defaults_, location_, link::AddChoice::add);

    ASSERT_EQ(result.kind, link::AddResult::Kind::failed);
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->path, location_.runnersFolder());
    // The addition is not recorded, which means the runner file has to be written before the
    // settings are.
    EXPECT_EQ(defaults_->boolean(link::addedKey), std::nullopt);
}

TEST(PDFMenuLinkHome, realHomeComesFromTheUserDatabaseNotTheEnvironment)
{
    const struct passwd* entry = ::getpwuid(::getuid());
    // Some accounts, as in containers, have no entry or a home folder that does not exist; there
    // is nothing to compare with then.
    if (!entry || !QFileInfo(QFile::decodeName(entry->pw_dir)).isDir())
        GTEST_SKIP() << "this user has no home folder in the user database";
    // Copied out before realHomeDirectory runs, because getpwuid returns static storage that a
    // later lookup may overwrite.
    const QString expected = QDir::cleanPath(QFile::decodeName(entry->pw_dir));
    const QByteArray old = qgetenv("HOME");
    qputenv("HOME", "/nonexistent/elsewhere");
    // The result is kept and compared only after HOME is set back, so the changed value does not
    // reach code that runs later.
    const QString home = link::realHomeDirectory();
    qputenv("HOME", old);
    EXPECT_EQ(home, expected);
}

TEST(PDFMenuLinkCurrent, describesThisProcess)
{
    qb::testsupport::coreApplication();
    const AppLocation location = AppLocation::current();
    // On Linux /proc/self/exe links to the running program's file, which gives the expected path
    // without relying on argv.
    EXPECT_EQ(location.executablePath, QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    EXPECT_EQ(location.homeDirectory, link::realHomeDirectory());
    // The folder derived from the location and the one DesktopEntry works out by itself have to
    // agree, or the entry would be written in one place and looked for in another.
    EXPECT_EQ(location.applicationsFolder(), DesktopEntry::applicationsFolder());
    EXPECT_EQ(location.installedCopies, AppLocation::standardInstalledCopies(location.homeDirectory));
    // An empty std::function would throw as soon as a location check called it.
    ASSERT_TRUE(location.isReadOnlyMount);
    // This test's own executable is no stale copy of itself.
    EXPECT_FALSE(link::isStaleAppCopy(location.executablePath, location));
}

} // namespace
} // namespace qb::desktop
