/*
 * Checks how a program's path goes into a desktop entry and comes back out. The path is first
 * quoted for the Exec key, then escaped again as a key-file value, so the reading side has to undo
 * two layers in the opposite order. The fixture tests write, read, replace and remove a real entry
 * below a temporary folder, and look at modes, links and leftovers as well as at text. The last
 * test changes the process environment and puts it back.
 */
#include "Platform/Desktop/DesktopEntry.h"

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qb::desktop {
namespace {

using qb::testsupport::contentsOf;

// Uses lstat, so a link is described by its own mode and not its target's. The mask drops the file
// type bits and keeps the permission and special bits. On failure every bit is set, which no
// masked mode can equal, so a missing path fails the comparison.
mode_t permissionsOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

TEST(DesktopEntry, execArgumentsAreQuotedOnlyWhenTheRulesAskForIt)
{
    // Two independent rules meet here. A space or a reserved character puts the argument in double
    // quotes, and inside them the double quote, backtick, dollar and backslash also get a
    // backslash. A percent sign is doubled but asks for no quotes by itself: "/100%/x" stays bare,
    // while "/100% sure" is quoted because of its space. Letters outside ASCII and "=" change
    // nothing.
    const struct {
        const char* argument;
        const char* expected;
    } cases[] = {
        {"/usr/bin/tallyworth", "/usr/bin/tallyworth"},
        {"/opt/My Apps/tallyworth", "\"/opt/My Apps/tallyworth\""},
        {"/a$HOME/b", "\"/a\\$HOME/b\""},
        {"/a`x`/b", "\"/a\\`x\\`/b\""},
        {"/a\"b", "\"/a\\\"b\""},
        {"/a\\b", "\"/a\\\\b\""},
        {"/it's", "\"/it's\""},
        {"/~user/a;b&c|d<e>f*g?h#i(j)", "\"/~user/a;b&c|d<e>f*g?h#i(j)\""},
        {"/100%/x", "/100%%/x"},
        {"/100% sure", "\"/100%% sure\""},
        {"/été/appli", "/été/appli"},
        {"/a=b", "/a=b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopEntry::quoteExecArgument(QString::fromUtf8(c.argument)),
                  QString::fromUtf8(c.expected))
            << c.argument;
    }
}

TEST(DesktopEntry, contentsNameTheProgramAndTheFileTypes)
{
    const std::optional<QByteArray> bytes = DesktopEntry::contents(QStringLiteral("/usr/bin/tallyworth"));
    ASSERT_TRUE(bytes.has_value());
    // The comparison is byte for byte, so the order of the keys, the closing semicolons and the
    // final newline are all fixed.
    EXPECT_EQ(*bytes,
              QByteArray("[Desktop Entry]\n"
                         "Type=Application\n"
                         "Name=Tallyworth\n"
                         "Exec=/usr/bin/tallyworth %F\n"
                         "Icon=tallyworth\n"
                         "MimeType=application/pdf;image/jpeg;image/png;image/heic;image/tiff;image/gif;"
                         "message/rfc822;\n"
                         "Categories=Office;Finance;\n"
                         "Terminal=false\n"));
}

// A system-wide installation writes the same entry for its program.
TEST(DesktopEntry, theInstalledEntryIsTheOneWrittenForTheInstalledProgram)
{
    QFile installed(QStringLiteral(QB_SOURCE_DIR "/src/Quillbin/share/applications/tallyworth.desktop.in"));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    QByteArray bytes = installed.readAll();
    // The template names its folder by a CMake placeholder. Filling in /usr/bin gives the text
    // expected for /usr/bin/tallyworth, so a change to either the template or the generated
    // contents must be made in both.
    bytes.replace("@CMAKE_INSTALL_FULL_BINDIR@", "/usr/bin");
    EXPECT_EQ(std::optional(bytes), DesktopEntry::contents(QStringLiteral("/usr/bin/tallyworth")));
}

TEST(DesktopEntry, aBackslashIsWrittenAsFourInTheFile)
{
    // The key file's "\\" comes on top of the Exec quoting's "\\".
    const std::optional<QByteArray> bytes = DesktopEntry::contents(QStringLiteral("/a\\b"));
    ASSERT_TRUE(bytes.has_value());
    // The eight backslashes of this literal are four in the file: one in the path, two after
    // quoting, four after escaping. The leading newline ties the match to the start of a line.
    EXPECT_TRUE(bytes->contains("\nExec=\"/a\\\\\\\\b\" %F\n")) << bytes->constData();
}

TEST(DesktopEntry, pathsThatCannotStandInAnEntryAreRefused)
{
    // These are a relative path, an empty one and three with control characters. A line break
    // would otherwise end the Exec value early and let the rest of the path stand as a key of its
    // own.
    for (const QString& path : {QStringLiteral("tallyworth"), QString(), QStringLiteral("/a\nExec=/bin/evil"),
                                QStringLiteral("/a\tb"), QStringLiteral("/a\rb")}) {
        EXPECT_FALSE(DesktopEntry::contents(path).has_value()) << path.toStdString();
    }
}

// Gives each test its own temporary folder, deleted with the fixture. The applications folder
// inside it is not created here, so a test that needs it beforehand makes it, and the others see
// how a write creates it. If the temporary folder could not be made, the fatal check in SetUp
// keeps the test body from running.
class DesktopEntryFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString folder() const { return dir_.filePath(QStringLiteral("share/applications")); }
    QString entry() const { return folder() + QStringLiteral("/tallyworth.desktop"); }

    QTemporaryDir dir_;
};

TEST_F(DesktopEntryFileTest, writtenPathsReadBackExactly)
{
    const char* paths[] = {
        "/usr/bin/tallyworth",     "/opt/My Apps/tallyworth",   "/home/a/\"quoted\"/tw",
        "/home/a/$HOME/`x`/tw",    "/home/a\\b\\\\c/tw",        "/home/a/100%/tw",
        "/home/a/%F/tw",           "/home/a/it's; rm -rf ~/tw", "/home/ü/日本/tw",
        "/home/a/  two spaces/tw", "/home/a/#hash/(x)/tw",      "/home/a/=/tw",
    };
    for (const char* raw : paths) {
        const QString path = QString::fromUtf8(raw);
        const auto written = DesktopEntry::write(path, folder());
        ASSERT_TRUE(written.ok()) << raw << ": " << written.error().reason.toStdString();
        EXPECT_EQ(*written, entry());
        EXPECT_EQ(DesktopEntry::execTarget(entry()), std::optional(path)) << raw;
        // Cuts the raw value out of the file, from after the first "Exec=" at a line start to the
        // end of that line, with both layers of escaping still in place. One argument must remain:
        // the %F that was written is dropped, while a "%F" within the path was doubled and
        // survives.
        const std::optional<QStringList> arguments =
            DesktopEntry::execArguments(QString::fromUtf8(contentsOf(entry()))
                                            .section(QStringLiteral("\nExec="), 1)
                                            .section(QLatin1Char('\n'), 0, 0));
        EXPECT_EQ(arguments, std::optional(QStringList{path})) << raw;
    }
}

TEST_F(DesktopEntryFileTest, writeMakesMissingFoldersPrivateAndTheEntry0644)
{
    const auto written = DesktopEntry::write(QStringLiteral("/usr/bin/tallyworth"), folder());
    ASSERT_TRUE(written.ok());

    EXPECT_EQ(permissionsOf(entry()), mode_t(0644));
    EXPECT_EQ(permissionsOf(folder()), mode_t(0700));
    // The parent was missing too, so the private mode has to hold for each folder created on the
    // way, not just the last.
    EXPECT_EQ(permissionsOf(dir_.filePath(QStringLiteral("share"))), mode_t(0700));
    // Nothing but the entry is left in the folder.
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("tallyworth.desktop")});
}

TEST_F(DesktopEntryFileTest, anExistingFolderKeepsItsMode)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Set explicitly because the mode mkpath gives depends on the umask, and 0755 differs from the
    // 0700 given to folders that a write creates.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);

    ASSERT_TRUE(DesktopEntry::write(QStringLiteral("/usr/bin/tallyworth"), folder()).ok());
    EXPECT_EQ(permissionsOf(folder()), mode_t(0755));
}

TEST_F(DesktopEntryFileTest, writeReplacesAnEntryAndALinkWithoutFollowingIt)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // An older entry
    qb::testsupport::writeNewFile(entry(), "[Desktop Entry]\nExec=/old/tallyworth %F\n");
    ASSERT_TRUE(DesktopEntry::write(QStringLiteral("/usr/bin/tallyworth"), folder()).ok());
    EXPECT_EQ(DesktopEntry::execTarget(entry()), std::optional(QStringLiteral("/usr/bin/tallyworth")));

    // A link whose target is gone, and one whose target exists
    const QString target = dir_.filePath(QStringLiteral("target.desktop"));
    for (bool targetExists : {false, true}) {
        // QFile::link fails when its name is already taken, so the entry left by the previous
        // round has to go first.
        QFile::remove(entry());
        QFile::remove(target);
        if (targetExists)
            qb::testsupport::writeNewFile(target, "keep");
        ASSERT_TRUE(QFile::link(target, entry()));
        ASSERT_TRUE(DesktopEntry::write(QStringLiteral("/usr/local/bin/tallyworth"), folder()).ok());
        EXPECT_FALSE(QFileInfo(entry()).isSymLink());
        EXPECT_EQ(DesktopEntry::execTarget(entry()),
                  std::optional(QStringLiteral("/usr/local/bin/tallyworth")));
        // Following the link would have created the missing target or overwritten "keep"; either
        // would show here.
        EXPECT_EQ(contentsOf(target), targetExists ? QByteArray("keep") : QByteArray("(missing)"));
    }
}

TEST_F(DesktopEntryFileTest, writeReportsWhatCouldNotBeDone)
{
    // The folder's place holds a file; the entry's place holds a folder.
    qb::testsupport::writeNewFile(dir_.filePath(QStringLiteral("file")), "x");
    const auto intoFile =
        DesktopEntry::write(QStringLiteral("/usr/bin/tallyworth"), dir_.filePath(QStringLiteral("file")));
    ASSERT_FALSE(intoFile.ok());
    EXPECT_EQ(intoFile.error().path, dir_.filePath(QStringLiteral("file")));
    EXPECT_FALSE(intoFile.error().reason.isEmpty());

    // A folder with something in it stands where the entry belongs. The write must fail, name that
    // place, keep what is inside and leave no other file beside it.
    ASSERT_TRUE(QDir().mkpath(entry() + QStringLiteral("/inside")));
    const auto overFolder = DesktopEntry::write(QStringLiteral("/usr/bin/tallyworth"), folder());
    ASSERT_FALSE(overFolder.ok());
    EXPECT_EQ(overFolder.error().path, entry());
    EXPECT_TRUE(QFileInfo(entry() + QStringLiteral("/inside")).isDir());
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("tallyworth.desktop")});

    const auto relative = DesktopEntry::write(QStringLiteral("tallyworth"), folder());
    EXPECT_FALSE(relative.ok());
}

TEST_F(DesktopEntryFileTest, execTargetReadsOnlyTheMainGroupsExecKey)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // The escapes case goes through both layers: four backslashes in the file become two by the
    // key-file rules and "\s" becomes a space, then unquoting turns the two into one, giving "/a\b
    // c". A value that holds just a field code names no program and so gives nothing.
    const struct {
        const char* name;
        const char* text;
        std::optional<QString> expected;
    } cases[] = {
        {"plain", "[Desktop Entry]\nExec=/a/tw %F\n", QStringLiteral("/a/tw")},
        {"spaces around =", "[Desktop Entry]\nExec = /a/tw\n", QStringLiteral("/a/tw")},
        {"after comments and other keys",
         "# c\n[Desktop Entry]\n#Exec=/no\nExec[de]=/no\nName=x\nExec=/yes\n", QStringLiteral("/yes")},
        {"only in an action group", "[Desktop Entry]\nName=x\n[Desktop Action new]\nExec=/no\n",
         std::nullopt},
        {"action group first", "[Desktop Action new]\nExec=/no\n[Desktop Entry]\nExec=/yes %U\n",
         QStringLiteral("/yes")},
        {"key-file escapes", "[Desktop Entry]\nExec=\"/a\\\\\\\\b\\sc\" %F\n", QStringLiteral("/a\\b c")},
        {"unterminated quote", "[Desktop Entry]\nExec=\"/a b\n", std::nullopt},
        {"empty", "[Desktop Entry]\nExec=\n", std::nullopt},
        {"no Exec", "[Desktop Entry]\nName=x\n", std::nullopt},
        {"only a field code", "[Desktop Entry]\nExec=%F\n", std::nullopt},
    };
    for (const auto& c : cases) {
        QFile::remove(entry());
        qb::testsupport::writeNewFile(entry(), c.text);
        EXPECT_EQ(DesktopEntry::execTarget(entry()), c.expected) << c.name;
    }
    EXPECT_EQ(DesktopEntry::execTarget(dir_.filePath(QStringLiteral("missing.desktop"))), std::nullopt);
}

TEST(DesktopEntryExec, argumentsAreSplitAndUnquoted)
{
    // The values are raw, so key-file escapes are undone before the quoting. Four backslashes and
    // a dollar become two and a dollar, then one and a dollar; with two backslashes at the start,
    // just the dollar is left. An empty pair of quotes counts as an argument, but a run of spaces
    // adds none, and an open quote voids the whole value.
    const struct {
        const char* value;
        std::optional<QStringList> expected;
    } cases[] = {
        {"a b %F", QStringList{QStringLiteral("a"), QStringLiteral("b")}},
        {"\"a b\" c", QStringList{QStringLiteral("a b"), QStringLiteral("c")}},
        {"\"a\\\\\\\\$b\"", QStringList{QStringLiteral("a\\$b")}},
        {"\"a\\\\$b\"", QStringList{QStringLiteral("a$b")}},
        {"\"x\\\\\"y\"", QStringList{QStringLiteral("x\"y")}},
        {"50%% %u", QStringList{QStringLiteral("50%")}},
        {"\"\" x", QStringList{QString(), QStringLiteral("x")}},
        {"a  b", QStringList{QStringLiteral("a"), QStringLiteral("b")}},
        {"\"open", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopEntry::execArguments(QString::fromUtf8(c.value)), c.expected) << c.value;
}

TEST_F(DesktopEntryFileTest, removeTellsWhetherAnEntryWasThere)
{
    ASSERT_TRUE(DesktopEntry::write(QStringLiteral("/usr/bin/tallyworth"), folder()).ok());

    const auto first = DesktopEntry::remove(folder());
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(*first);
    EXPECT_FALSE(QFileInfo::exists(entry()));

    // Removing an entry that is not there succeeds and answers false; failure is kept for
    // something that cannot be removed, such as the folder put in its place below.
    const auto second = DesktopEntry::remove(folder());
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(*second);

    ASSERT_TRUE(QDir().mkpath(entry()));
    const auto folderThere = DesktopEntry::remove(folder());
    ASSERT_FALSE(folderThere.ok());
    EXPECT_EQ(folderThere.error().path, entry());
    EXPECT_TRUE(QFileInfo(entry()).isDir());
}

TEST(DesktopEntryFolder, followsXdgDataHome)
{
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    // qgetenv gives an empty array both for an unset variable and for an empty one, so this is
    // asked separately.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/data/home");
    EXPECT_EQ(DesktopEntry::applicationsFolder(), QStringLiteral("/data/home/applications"));
    // The XDG rules have relative paths ignored, so this must give the same folder as an unset
    // variable.
    qputenv("XDG_DATA_HOME", "relative");
    EXPECT_EQ(DesktopEntry::applicationsFolder(),
              QDir::homePath() + QStringLiteral("/.local/share/applications"));
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DesktopEntry::applicationsFolder(),
              QDir::homePath() + QStringLiteral("/.local/share/applications"));
    // The variable belongs to the whole process, and later tests would see the change. The checks
    // above do not end the test when they fail, so this is reached anyway; if it was unset before,
    // it already is again.
    if (wasSet)
        qputenv("XDG_DATA_HOME", old);
}

} // namespace
} // namespace qb::desktop
