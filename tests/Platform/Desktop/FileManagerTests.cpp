/*
 * Checks how paths become file URIs and fallback folders, and who is told when nothing can be
 * shown. Most tests pass FileManager::reveal a FakeBackend: showItems records the URIs and answers
 * or holds the answer back, a refusal leads on to openFolder, and failures there end in the
 * caller's callback. Two tests use the system backend instead, with a session bus address that
 * leads nowhere; they set it before the process first connects to the bus.
 */
#include "Platform/Desktop/FileManager.h"

#include "CoreApplication.h"
#include "FakeOpener.h"

#include <gtest/gtest.h>

#include <functional>

namespace qb::desktop {
namespace {

// Records what FileManager asks of the desktop; answers ShowItems as told,
// at once or when the test says.
class FakeBackend final : public FileManagerBackend {
public:
    enum class Answer { accept, refuse, later };

    // Folders open by default, so a test that only looks at which folders were asked for never
    // enters the failure path.
    explicit FakeBackend(Answer answer, bool opensFolders = true)
        : answer_(answer)
        , opensFolders_(opensFolders)
    {}

    // With accept or refuse, done runs inside this call, so openFolder can be entered before
    // showItems returns. The request is recorded first for that reason.
    void showItems(const QStringList& uris, const QString& startupId, std::function<void(bool)> done) override
    {
        shownUris.append(uris);
        startupIds.append(startupId);
        if (answer_ == Answer::later)
            pending = std::move(done);
        else
            done(answer_ == Answer::accept);
    }
    // The folder is recorded before failed is called, so openedFolders lists attempts and not
    // successes.
    void openFolder(const QUrl& folder, std::function<void()> failed) override
    {
        openedFolders.append(folder.toString());
        if (!opensFolders_)
            failed();
    }

    // One entry for each showItems call, which tells one call with two URIs from two calls with
    // one each.
    QList<QStringList> shownUris;
    QStringList startupIds;
    QStringList openedFolders;
    // Empty unless the answer is later. Calling an empty std::function throws, so a test checks it
    // first.
    std::function<void(bool)> pending;

private:
    Answer answer_;
    bool opensFolders_;
};

TEST(FileManager, itemUrisArePercentEncodedFileUris)
{
    // Unencoded, # would start a fragment, ? a query and % an escape. Other characters are encoded
    // byte by byte from UTF-8, so é becomes %C3%A9, while ; $ and ' may stand in a path as they
    // are. Dot segments are resolved before the URI is made.
    const struct {
        const char* path;
        const char* uri;
    } cases[] = {
        {"/home/a/receipt.pdf", "file:///home/a/receipt.pdf"},
        {"/home/a/two words.pdf", "file:///home/a/two%20words.pdf"},
        {"/home/a/#1?.pdf", "file:///home/a/%231%3F.pdf"},
        {"/home/a/100%.pdf", "file:///home/a/100%25.pdf"},
        {"/home/é/ü.pdf", "file:///home/%C3%A9/%C3%BC.pdf"},
        {"/home/a/./b/../c.pdf", "file:///home/a/c.pdf"},
        {"/home/a/;$`'\".pdf", "file:///home/a/;$%60'%22.pdf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileManager::itemUris({QString::fromUtf8(c.path)}), QStringList{QString::fromUtf8(c.uri)})
            << c.path;
    }
    // Relative and empty paths are left out.
    EXPECT_EQ(FileManager::itemUris({QStringLiteral("a.pdf"), QString(), QStringLiteral("/b.pdf")}),
              QStringList{QStringLiteral("file:///b.pdf")});
}

TEST(FileManager, fallbackFoldersAreDistinctInOrderAndFew)
{
    // Five paths give three folders: /b comes twice and keeps its first place, the relative path
    // adds none, and a file directly under the root gives the root itself.
    QStringList paths = {QStringLiteral("/b/1.pdf"), QStringLiteral("/a/2.pdf"), QStringLiteral("/b/3.pdf"),
                         QStringLiteral("relative/4.pdf"), QStringLiteral("/5.pdf")};
    QStringList folders;
    for (const QUrl& url : FileManager::containingFolders(paths))
        folders.append(url.toString());
    EXPECT_EQ(folders, QStringList({QStringLiteral("file:///b"), QStringLiteral("file:///a"),
                                    QStringLiteral("file:///")}));

    QStringList many;
    // The twenty folders all differ, so only the cap can shorten the list, not the removal of
    // duplicates.
    for (int i = 0; i < 20; ++i)
        many.append(QStringLiteral("/f%1/x.pdf").arg(i));
    EXPECT_EQ(FileManager::containingFolders(many).size(), FileManager::maxFallbackFolders);
}

TEST(FileManager, whenTheFileManagerTakesTheItemsNoFolderIsOpened)
{
    FakeBackend backend(FakeBackend::Answer::accept);
    FileManager::reveal({QStringLiteral("/a/x.pdf"), QStringLiteral("/b/y.pdf")}, QStringLiteral("id-1"),
                        backend);

    // Both items go out in a single call although they lie in different folders.
    EXPECT_EQ(backend.shownUris,
              (QList<QStringList>{{QStringLiteral("file:///a/x.pdf"), QStringLiteral("file:///b/y.pdf")}}));
    EXPECT_EQ(backend.startupIds, QStringList{QStringLiteral("id-1")});
    EXPECT_TRUE(backend.openedFolders.isEmpty());
}

TEST(FileManager, whenTheFileManagerRefusesTheFoldersAreOpened)
{
    FakeBackend backend(FakeBackend::Answer::refuse);
    FileManager::reveal({QStringLiteral("/a/x.pdf"), QStringLiteral("/a/z.pdf"), QStringLiteral("/b/y.pdf")},
                        {}, backend);

    EXPECT_EQ(backend.openedFolders, QStringList({QStringLiteral("file:///a"), QStringLiteral("file:///b")}));
}

TEST(FileManager, aLateRefusalStillOpensTheFolder)
{
    FakeBackend backend(FakeBackend::Answer::later);
    FileManager::reveal({QStringLiteral("/a/x.pdf")}, {}, backend);
    // The answer is still open here, so no folder may have been tried yet.
    ASSERT_TRUE(backend.pending);
    EXPECT_TRUE(backend.openedFolders.isEmpty());

    // The path list was a temporary of the reveal call and is gone by now, so the callback has to
    // own what it needs to find the folder.
    backend.pending(false);
    EXPECT_EQ(backend.openedFolders, QStringList{QStringLiteral("file:///a")});
}

TEST(FileManager, theCallerIsToldOnceWhenNeitherTheItemsNorTheirFoldersCanBeShown)
{
    const struct {
        const char* name;
        FakeBackend::Answer answer;
        bool opensFolders;
        // How often the caller's callback runs. In the last case two folders, /a and /b, both
        // fail, yet the count is 1. In the first case folders could not open either, but they are
        // never needed.
        int told;
    } cases[] = {
        {"file manager takes them", FakeBackend::Answer::accept, false, 0},
        {"folders open instead", FakeBackend::Answer::refuse, true, 0},
        {"nothing opens", FakeBackend::Answer::refuse, false, 1},
    };
    for (const auto& c : cases) {
        FakeBackend backend(c.answer, c.opensFolders);
        int told = 0;
        FileManager::reveal({QStringLiteral("/a/x.pdf"), QStringLiteral("/b/y.pdf")}, {}, backend,
                            [&] { ++told; });
        EXPECT_EQ(told, c.told) << c.name;
    }
}

TEST(FileManager, withoutAFileManagerOrXdgOpenTheSystemBackendSaysSo)
{
    // This test's process has not touched the session bus before.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tallyworth-test-bus");
    qb::testsupport::coreApplication();
    testsupport::FakeOpener none(false);
    bool told = false;
    FileManager::reveal({QStringLiteral("/tmp/Tallyworth/Library")}, {}, [&] { told = true; });
    // No event loop runs between reveal and this check, so the callback must have come from inside
    // the call.
    EXPECT_TRUE(told) << "no bus answers and no opener exists: known at once";
}

TEST(FileManager, nothingToShowAsksNothing)
{
    // A refusing backend would lead on to the folders if it were asked at all, so two empty lists
    // show that neither step was taken.
    FakeBackend backend(FakeBackend::Answer::refuse);
    FileManager::reveal({}, {}, backend);
    FileManager::reveal({QStringLiteral("relative.pdf")}, {}, backend);
    EXPECT_TRUE(backend.shownUris.isEmpty());
    EXPECT_TRUE(backend.openedFolders.isEmpty());
}

TEST(FileManager, withoutASessionBusTheSystemBackendRefusesAtOnce)
{
    // This test's process has not touched the session bus before.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tallyworth-test-bus");
    qb::testsupport::coreApplication();
    // The optional keeps "not answered yet" apart from "answered no".
    std::optional<bool> answer;
    FileManagerBackend::system().showItems({QStringLiteral("file:///a.pdf")}, {},
                                           [&](bool accepted) { answer = accepted; });
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(*answer);
}

} // namespace
} // namespace qb::desktop
