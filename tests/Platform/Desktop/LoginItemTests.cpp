/*
 * Checks the autostart entry from its text to the file on disk. LoginItem::contents builds the
 * text, enable writes it to a folder, status reads it back and disable removes it; the tests pass
 * a temporary folder, so the person's own autostart folder is left alone. The last test changes
 * XDG_CONFIG_HOME for the whole process and puts it back.
 */
#include "Platform/Desktop/DesktopEntry.h"
#include "Platform/Desktop/LoginItem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qb::desktop {
namespace {

// Returns the text after the first line starting with Exec=, still escaped; execArguments undoes
// the escaping.
QString execValue(const QByteArray& contents)
{
    for (const QByteArray& line : contents.split('\n'))
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    return {};
}

TEST(LoginItem, TheAutostartEntryStartsTheProgramWhateverItsPath)
{
    // The third path holds a quote, a dollar sign, a backtick, a backslash and a percent sign,
    // which all have a special meaning in an Exec value.
    for (const char* program : {"/usr/bin/tallyworth", "/home/p/My Apps/tally worth", "/opt/a\"b$c`d\\e%f/tw"}) {
        const QString path = QString::fromUtf8(program);
        const std::optional<QByteArray> contents = LoginItem::contents(path);
        ASSERT_TRUE(contents) << program;
        EXPECT_TRUE(contents->startsWith("[Desktop Entry]\nType=Application\n"));
        // Read back by the desktop entry rules, the program is the one
        // argument, unchanged.
        EXPECT_EQ(DesktopEntry::execArguments(execValue(*contents)), QStringList{path}) << program;
    }
    EXPECT_FALSE(LoginItem::contents(QStringLiteral("relative/tallyworth")));
    // A line break would end the Exec line in the middle of the path.
    EXPECT_FALSE(LoginItem::contents(QStringLiteral("/usr/bin/tally\nworth")));
}

TEST(LoginItem, EnableWritesTheEntryAndDisableRemovesIt)
{
    QTemporaryDir dir;
    // Neither config nor autostart exists yet, so enable has to create both.
    const QString folder = dir.filePath(QStringLiteral("config/autostart"));
    EXPECT_EQ(LoginItem::status(folder), LoginItem::Status::notRegistered);
    ASSERT_TRUE(LoginItem::enable(QStringLiteral("/usr/bin/tallyworth"), folder));
    EXPECT_EQ(LoginItem::status(folder), LoginItem::Status::enabled);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/tallyworth.desktop")));

    // An entry the desktop turned off counts as off.
    QFile file(folder + QStringLiteral("/tallyworth.desktop"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("Hidden=true\n");
    // Closing writes out the buffered line before status reads the file.
    file.close();
    EXPECT_EQ(LoginItem::status(folder), LoginItem::Status::notRegistered);

    EXPECT_TRUE(LoginItem::disable(folder));
    EXPECT_EQ(LoginItem::status(folder), LoginItem::Status::notRegistered);
    EXPECT_TRUE(LoginItem::disable(folder)) << "nothing left is fine";
}

TEST(LoginItem, TheFolderFollowsXdgConfigHome)
{
    // A null value means the variable was unset, which is not the same as empty, so the end of the
    // test restores the two differently.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/qb-config");
    EXPECT_EQ(LoginItem::autostartFolder(), QStringLiteral("/tmp/qb-config/autostart"));
    // A relative value is ignored, and the folder falls back to .config in the home folder.
    qputenv("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(LoginItem::autostartFolder(), QDir::homePath() + QStringLiteral("/.config/autostart"));
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

} // namespace
} // namespace qb::desktop
