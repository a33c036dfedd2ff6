// Editing attachments in another program against a real library: the
// editing copy and its name, changes written into the copy (as the editor
// would) taken back with the original kept once, the revert, the end of
// sessions (copy gone, 48 hours, names that lead out of the folder) with
// the freedesktop Trash in a temporary folder, and the inspector's menu.
// No program is ever started: the launcher only records what it was given.

#include "QBUI/AttachmentDisplay/AttachmentOpeners.h"
#include "QBUI/AttachmentDisplay/EditingFiles.h"
#include "QBUI/AttachmentDisplay/EditingSessions.h"
#include "QBUI/AttachmentDisplay/PreviewEditing.h"
#include "QBUI/Inspector/Attachments/AttachmentStrip.h"
#include "QBUI/WindowModel/SaveStatus.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/FileHashing.h"
#include "QBCapture/Attachments/FileParser.h"
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Storage/FileOperations.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "InProcessFileParser.h"
#include "LibraryFixture.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::ui {
namespace {

using core::Receipt;
using core::ReceiptAttachment;
namespace Actions = capture::AttachmentActions;

// Encodes a plain 60 by 80 picture in memory. The same colour and format give the same bytes
// again, so tests call it a second time for the expected value instead of keeping the first
// result. Edits mostly use "png" while scans are JPEG, which makes a change of content type
// visible.
QByteArray picture(QColor colour, const char* format = "jpeg")
{
    QImage image(QSize(60, 80), QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// A file that is missing or can't be opened reads as empty, so comparing the result with non-empty
// bytes also proves that the file is there.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A home without a Downloads folder and a temporary folder of the test's
// own, for as long as it lives.
class HomeWithoutDownloads {
public:
    // Both temporary folders are members declared first, so they are created while TMPDIR still
    // has its old value. The configuration folder moves into the empty home too, so that no
    // user-dirs.dirs of the real account can name a Downloads folder elsewhere.
    HomeWithoutDownloads()
        : previousHome_(qgetenv("HOME"))
        , previousConfig_(qgetenv("XDG_CONFIG_HOME"))
        , previousTemporary_(qgetenv("TMPDIR"))
    {
        qputenv("HOME", home_.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home_.filePath(QStringLiteral(".config")).toLocal8Bit());
        qputenv("TMPDIR", temporary_.path().toLocal8Bit());
    }
    // The body runs before the members are destroyed, so the variables point back to the old
    // places by the time the temporary folders are removed.
    ~HomeWithoutDownloads()
    {
        qputenv("HOME", previousHome_);
        qputenv("XDG_CONFIG_HOME", previousConfig_);
        qputenv("TMPDIR", previousTemporary_);
    }
    bool isValid() const { return home_.isValid() && temporary_.isValid(); }
    QString home() const { return home_.path(); }
    QString temporary() const { return temporary_.path(); }
    // Where this user's private folder goes.
    QString own() const { return temporary_.filePath(QStringLiteral("tallyworth-%1").arg(::geteuid())); }

private:
    QTemporaryDir home_;
    QTemporaryDir temporary_;
    QByteArray previousHome_;
    QByteArray previousConfig_;
    QByteArray previousTemporary_;
};

// What the store holds for an attachment, read in a context of its own.
struct Stored {
    QByteArray bytes;
    QString contentType;
    // Follows the bytes now stored: it changes with an edit and returns to the first value with a
    // revert.
    std::optional<QString> sha256;
    std::optional<QByteArray> thumbnail;
    // The receipt's own hash, which stays that of the file as it was first attached even after an
    // edit changes sha256.
    std::optional<QString> receiptHash;
};

// Most tests follow one path: attachmentOf() saves a receipt with a file, open() has the copy
// written, saveInEditor() changes the copy, check() takes the change in, and stored() reads the
// result back. What PreviewEditing would do to the outside world goes through its environment and
// ends up in opened_, alerts_, marked_ and beeps_. The time it sees is clock_, which a test moves
// by hand.
class PreviewEditingTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        // The parser is installed for the whole process, so TearDown() has to take it out again
        // before the next test.
        capture::FileParser::install(std::make_shared<testsupport::InProcessFileParser>());
        // The freedesktop Trash of this test: "<XDG_DATA_HOME>/Trash".
        previousDataHome_ = qgetenv("XDG_DATA_HOME");
        // qgetenv() gives an empty value both for an unset variable and for an empty one; the flag
        // tells them apart, so that TearDown() can unset it again.
        hadDataHome_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        ASSERT_TRUE(QDir().mkpath(dataHome()));
        qputenv("XDG_DATA_HOME", dataHome().toLocal8Bit());
        ASSERT_TRUE(QDir().mkpath(baseFolder()));
        model_ = makeModel();
        editing_ = makeEditing();
        editing_->setMainContainer(container_);
    }

    void TearDown() override
    {
        // Order matters: first nothing new can be started, then running work is finished, and
        // after that the parser, which such work may still use, is taken away.
        editing_.reset();
        testsupport::finishBackgroundWork();
        capture::FileParser::install(nullptr);
        if (hadDataHome_)
            qputenv("XDG_DATA_HOME", previousDataHome_);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    QString dataHome() const { return dir_.filePath(QStringLiteral("data")); }
    QString baseFolder() const { return dir_.filePath(QStringLiteral("Downloads")); }
    QString markupFolder() const { return QDir(baseFolder()).filePath(QStringLiteral("Tallyworth Markup")); }
    QString trashed(const QString& name) const
    {
        // The freedesktop layout keeps the trashed files themselves in "files" below the Trash
        // folder. The name is the plain one, as nothing of that name was trashed before in this
        // test's own folder.
        return QDir(dataHome()).filePath(QStringLiteral("Trash/files/") + name);
    }

    // Checks run only when a test asks, unless `watches`: then a save into
    // the folder makes one at once.
    // `base` empty: the person's Downloads folder or the private folder.
    std::unique_ptr<PreviewEditing> makeEditing(qint64 maximumBytes = 104'857'600, bool watches = false,
                                                std::optional<QString> base = std::nullopt)
    {
        PreviewEditing::Environment environment;
        environment.defaults = defaults_.get();
        // Only a missing `base` selects the test's folder. An empty QString is still a value, so
        // it is passed on and makes PreviewEditing look for the folder itself.
        environment.baseFolder = base.value_or(baseFolder());
        environment.alert = [this](const QString& title, const QString& text) {
            alerts_.append(title + u'\n' + text);
        };
        // Answering true tells PreviewEditing that the program was started, although the path is
        // merely recorded.
        environment.open = [this](const QString& path) {
            opened_.append(path);
            return true;
        };
        // Reads clock_ at the time of the call, so a test can move the time after the object has
        // been made.
        environment.now = [this] { return clock_; };
        environment.markEdited = [this](const QList<QUuid>& ids) { marked_.append(ids); };
        environment.beep = [this] { ++beeps_; };
        environment.saveStatus = &saveStatus_;
        // An hour is far longer than a test runs, so without `watches` neither the folder watcher
        // nor the interval below starts a check of its own. With zero, the check follows a save as
        // soon as the event loop runs.
        environment.settleDelay = watches ? std::chrono::milliseconds(0) : std::chrono::hours(1);
        environment.checkInterval = std::chrono::hours(1);
        // The default of 104'857'600 bytes is 100 * 1024 * 1024; the test of the size limit passes
        // 1500 instead.
        environment.maximumBytes = maximumBytes;
        return std::make_unique<PreviewEditing>(std::move(environment));
    }

    // A saved receipt with one attachment; answers the attachment's id.
    QUuid attachmentOf(const QByteArray& file,
                       const std::optional<QString>& merchant = QStringLiteral("Corner Shop"),
                       objectstore::ModelContainer* container = nullptr)
    {
        // Without a container of its own the receipt goes into the main library.
        objectstore::ModelContext& context = (container ? *container : *container_).mainContext();
        auto receipt = Receipt::make(foundation::Decimal(12), QStringLiteral("USD"));
        receipt->setMerchantName(merchant);
        context.insert(receipt);
        const auto attached = Actions::attachData(file, QStringLiteral("scan.jpeg"), *receipt);
        EXPECT_TRUE(attached);
        // The save is needed: stored() reads in a context of its own and would not find an
        // attachment that exists only in the main context.
        EXPECT_TRUE(context.save().ok());
        return attached ? (*attached)->id() : QUuid();
    }

    // A fresh context sees what has been saved, not what the main context merely holds in memory.
    // A matching result therefore proves that the change reached the store.
    Stored stored(const QUuid& id)
    {
        objectstore::ModelContext context(*container_);
        const auto found = context.fetch<ReceiptAttachment>(
            objectstore::FetchDescriptor::of<ReceiptAttachment>(ReceiptAttachment::idPredicate(id)));
        Stored result;
        // An attachment that isn't found gives empty fields, which then fail the caller's
        // comparison with real bytes.
        if (!found || found->isEmpty())
            return result;
        const auto& attachment = found->first();
        result.bytes = attachment->blob()->data().value_or(QByteArray());
        result.contentType = attachment->contentType();
        result.sha256 = attachment->sha256();
        result.thumbnail = attachment->thumbnail();
        result.receiptHash = attachment->receipt()->contentHash();
        return result;
    }

    // The test's own steps (making receipts) are let go, so that what
    // follows can be checked to add none.
    void forgetUndo()
    {
        if (foundation::UndoManager* undo = container_->mainContext().undoManager()) {
            // Steps may still be gathered in an open automatic group; closing it first lets them
            // be removed together with the finished ones.
            undo->closeAutomaticGroup();
            undo->removeAllActions();
        }
    }

    // Closes the open group first, so that a step registered just now counts as well. The answer
    // is also false if the context has no undo manager.
    bool canUndo()
    {
        foundation::UndoManager* undo = container_->mainContext().undoManager();
        if (undo)
            undo->closeAutomaticGroup();
        return undo && undo->canUndo();
    }

    EditingSessions::Table sessions() const { return EditingSessions::load(*defaults_); }

    // What the person's editor does: new bytes in the copy, saved `after`
    // seconds past the session's stamp.
    void saveInEditor(const QString& path, const QByteArray& bytes, double after = 5)
    {
        // Takes the first entry of the table, so there must be a session, and with several it may
        // be that of another copy. The stamp counts seconds since 2001, like setModified().
        const double stamp = sessions().first().stamp;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        // Has to come after close(), because writing sets the modification time to the present.
        // The real time would lie too near the stamp: a change within half a second of it is not
        // taken, while the default of 5 seconds is clearly past it.
        setModified(path, stamp + after);
    }

    static void setModified(const QString& path, double secondsSince2001)
    {
        QFile file(path);
        // ReadWrite without Truncate keeps the content; setFileTime() needs the file to be open.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(foundation::Date(secondsSince2001).toDateTime(),
                                     QFileDevice::FileModificationTime));
    }

    // One whole check, its copies read off the GUI thread.
    void check()
    {
        // The spy must exist before the check starts, since a check with nothing to read may
        // finish inside the call. Waiting for a signal that has already come would run into the 10
        // seconds.
        QSignalSpy finished(editing_.get(), &PreviewEditing::checkFinished);
        editing_->checkForChanges();
        if (finished.isEmpty()) {
            ASSERT_TRUE(finished.wait(10000));
        }
    }

    // Opens the attachment in the editor and waits for the answer; the copy
    // is written in the background.
    bool open(const QUuid& id)
    {
        // Empty means not answered yet, which a plain bool could not tell from a refusal. The wait
        // runs the event loop, through which the background work reports back.
        std::optional<bool> answer;
        editing_->openInPreview(id, [&answer](bool opened) { answer = opened; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        return answer.value_or(false);
    }

    std::optional<QString> copyOf(const QUuid& id)
    {
        // The outer optional says whether the answer has come, the inner one whether there is a
        // copy. A refusal thus ends the wait too and comes back as nullopt.
        std::optional<std::optional<QString>> answer;
        editing_->editingCopy(id, [&answer](std::optional<QString> path) { answer = std::move(path); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        return answer.value_or(std::nullopt);
    }

    bool revert(const QUuid& id)
    {
        std::optional<bool> answer;
        editing_->revert(id, [&answer](bool reverted) { answer = reverted; });
        // Lets background work finish until the answer is there. The loop allows for work that
        // starts further work, and its 100 rounds keep a missing answer from hanging the test.
        for (int round = 0; !answer && round < 100; ++round) {
            testsupport::finishBackgroundWork();
        }
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(false);
    }

    QByteArray previousDataHome_;
    bool hadDataHome_ = false;
    std::unique_ptr<LibraryModel> model_;
    SaveStatus saveStatus_;
    std::unique_ptr<PreviewEditing> editing_;
    // Starts at the present, so a copy that was just written is far from its 48 hours until a test
    // moves the clock.
    foundation::Date clock_ = foundation::Date::now();
    QStringList opened_;
    QList<QUuid> marked_;
    int beeps_ = 0;
    QStringList alerts_;
};

TEST_F(PreviewEditingTest, opensOneCopyInTheEditorAndReusesIt)
{
    const QByteArray scan = picture(Qt::red);
    const QUuid id = attachmentOf(scan);

    ASSERT_TRUE(open(id));
    ASSERT_EQ(opened_.size(), 1);
    // The copy is named after the merchant, not after the "scan.jpeg" under which the file was
    // attached.
    EXPECT_EQ(opened_[0], QDir(markupFolder()).filePath(QStringLiteral("Corner Shop.jpeg")));
    EXPECT_EQ(readAll(opened_[0]), scan);
    // Masks out three permission bits and expects none of them to be set: a receipt's copy must
    // not be readable by the group or by others.
    EXPECT_EQ(QFile(opened_[0]).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
              QFileDevice::Permissions());
    EXPECT_TRUE(editing_->isWatching());
    const EditingSessions::Table table = sessions();
    ASSERT_EQ(table.size(), 1);
    EXPECT_EQ(table.firstKey(), foundation::uuid::toString(id));
    EXPECT_EQ(table.first().file, QStringLiteral("Corner Shop.jpeg"));
    // No library key stands for the main library; a session of another registered library carries
    // that library's key.
    EXPECT_FALSE(table.first().library.has_value());

    // What was saved into the copy stays; no second copy is written.
    saveInEditor(opened_[0], "half-done markup", 0.2);
    ASSERT_TRUE(open(id));
    // value(1) gives an empty string if there was no second opening, so a failure is reported here
    // instead of reading past the end of the list.
    EXPECT_EQ(opened_.value(1), opened_[0]);
    EXPECT_EQ(readAll(opened_[0]), QByteArray("half-done markup"));
    EXPECT_EQ(QDir(markupFolder()).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(beeps_, 0);
}

// A large file is read and written off the GUI thread: asking returns
// before the copy exists, the windows keep running meanwhile, and asking
// again while it is written waits for that same copy.
TEST_F(PreviewEditingTest, copiesInTheBackgroundAndOpensOnceWritten)
{
    QByteArray large = picture(Qt::darkGreen);
    // Zero bytes after the end of the picture leave its beginning as it was, so the file still
    // counts as a JPEG. The 24 MiB give the background something to do.
    large.append(QByteArray(24 * 1024 * 1024, '\0'));
    const QUuid id = attachmentOf(large);
    const QUuid other = attachmentOf(picture(Qt::blue));
    forgetUndo();

    editing_->openInPreview(id);
    // No event loop has run since the request, so nothing may have been opened or entered in the
    // table yet.
    EXPECT_TRUE(opened_.isEmpty());
    EXPECT_TRUE(sessions().isEmpty());
    std::optional<bool> again;
    editing_->openInPreview(id, [&again](bool opened) { again = opened; });
    // Another receipt of the same merchant, asked for at the same time,
    // gets a name of its own.
    editing_->openInPreview(other);
    EXPECT_FALSE(again.has_value());

    // Three openings are due from two copies: two for the large file, which was asked for twice,
    // and one for the other.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened_.size() == 3; }, 20000));
    EXPECT_EQ(again, true);
    const QDir folder(markupFolder());
    // Which copy gets the plain name is not fixed, so the test counts the openings of both names
    // together: 2 + 1 or 1 + 2.
    EXPECT_EQ(opened_.count(folder.filePath(QStringLiteral("Corner Shop.jpeg"))) +
                  opened_.count(folder.filePath(QStringLiteral("Corner Shop 2.jpeg"))),
              3);
    EXPECT_EQ(folder.entryList(QDir::Files).size(), 2);
    const EditingSessions::Table table = sessions();
    ASSERT_EQ(table.size(), 2);
    // The table tells which of the two names the large file was given.
    EXPECT_EQ(readAll(folder.filePath(table.value(foundation::uuid::toString(id)).file)), large);
    EXPECT_TRUE(editing_->isWatching());
    EXPECT_EQ(beeps_, 0);
    EXPECT_FALSE(canUndo());
}

TEST_F(PreviewEditingTest, unknownAttachmentBeepsAndOpensNothing)
{
    // A fresh id belongs to no attachment. The refusal is a beep and no alert, and no session is
    // left behind that would need watching.
    EXPECT_FALSE(open(QUuid::createUuid()));
    EXPECT_TRUE(opened_.isEmpty());
    EXPECT_EQ(beeps_, 1);
    EXPECT_FALSE(editing_->isWatching());
}

// Without Downloads, a folder for copies that is not this user's private
// one is never used, nor the shared temporary folder instead: the person is
// told why, and once the folder is mended the copy is made.
TEST_F(PreviewEditingTest, aFolderForCopiesThatIsNotPrivateIsRefusedWithAnAlert)
{
    HomeWithoutDownloads home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir().mkdir(home.own()));
    // The mode is set apart from mkdir(), whose result depends on the umask. With 0755 others may
    // enter the folder, which is what makes it unfit.
    ASSERT_EQ(::chmod(QFile::encodeName(home.own()).constData(), 0755), 0);
    // Made after the environment variables were changed, and with an empty base folder, so that
    // the default lookup runs against this home.
    editing_ = makeEditing(104'857'600, false, QString());
    editing_->setMainContainer(container_);
    const QUuid id = attachmentOf(picture(Qt::red), QStringLiteral("Cafe"));
    EXPECT_TRUE(editing_->editingFolder().isEmpty());

    EXPECT_FALSE(open(id));
    EXPECT_TRUE(opened_.isEmpty());
    ASSERT_EQ(alerts_.size(), 1);
    EXPECT_TRUE(alerts_.first().contains(home.own())) << qPrintable(alerts_.first());
    EXPECT_EQ(beeps_, 0);
    // The listing includes hidden entries, so a temporary file left by a failed attempt would show
    // up as well.
    EXPECT_EQ(QDir(home.temporary()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QFileInfo(home.own()).fileName()})
        << "nothing is written in the shared folder";
    EXPECT_TRUE(QDir(home.own()).isEmpty());

    // Once the unfit folder is gone, the next opening makes a new one. The same PreviewEditing is
    // used on purpose: the earlier refusal must not be remembered.
    ASSERT_TRUE(QDir(home.own()).removeRecursively());
    EXPECT_TRUE(open(id));
    ASSERT_EQ(opened_.size(), 1);
    // The canonical path is compared because the temporary folder may itself be reached through a
    // link.
    EXPECT_TRUE(opened_.first().startsWith(QFileInfo(home.own()).canonicalFilePath() + u'/'))
        << qPrintable(opened_.first());
    EXPECT_EQ(alerts_.size(), 1);
}

TEST_F(PreviewEditingTest, namesCopiesFromMerchantAndDate)
{
    struct Case {
        const char* name;
        std::optional<QString> merchant;
        std::optional<foundation::Date> date;
        capture::FileKind kind;
        QString expected;
    };
    // Noon in the system's time zone, so the local date is 4 March wherever the test runs.
    const foundation::Date march4 = foundation::Date::fromDateTime(
        QDateTime(QDate(2026, 3, 4), QTime(12, 0), QTimeZone::systemTimeZone()));
    // The merchant is trimmed, and a slash or colon becomes a dash: "A/B: C" gives "A-B- C". Parts
    // that are missing or blank drop out along with their space, and "Receipt" stands in when
    // nothing is left. An unknown kind gets the ending pdf.
    const QList<Case> cases{
        {"merchantAndDate", QStringLiteral("  Corner Shop\n"), march4, capture::FileKind::jpeg,
         QStringLiteral("Corner Shop 2026-03-04.jpeg")},
        {"slashesAndColons", QStringLiteral("A/B: C"), std::nullopt, capture::FileKind::png,
         QStringLiteral("A-B- C.png")},
        {"nothing", std::nullopt, std::nullopt, capture::FileKind::pdf, QStringLiteral("Receipt.pdf")},
        {"blankMerchant", QStringLiteral("   "), march4, capture::FileKind::gif,
         QStringLiteral("2026-03-04.gif")},
        {"unknownKind", QStringLiteral("Shop"), std::nullopt, capture::FileKind::unknown,
         QStringLiteral("Shop.pdf")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditingFiles::copyName(c.merchant, c.date, c.kind), c.expected) << c.name;

    ASSERT_TRUE(QDir().mkpath(markupFolder()));
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement.
    QFile(QDir(markupFolder()).filePath(QStringLiteral("Shop.pdf"))).open(QIODevice::WriteOnly);
    QFile(QDir(markupFolder()).filePath(QStringLiteral("Shop 2.pdf"))).open(QIODevice::WriteOnly);
    // Counting starts at 2 and goes on to the first free name. The number stands before the
    // ending, so the file keeps its type.
    EXPECT_EQ(EditingFiles::uniqueName(markupFolder(), QStringLiteral("Shop.pdf")),
              QStringLiteral("Shop 3.pdf"));
    EXPECT_EQ(EditingFiles::uniqueName(markupFolder(), QStringLiteral("Other.pdf")),
              QStringLiteral("Other.pdf"));
}

// Without a Downloads folder the copies go to a folder of this user's own
// in the temporary folder: a shared one would turn other users away.
TEST(EditingFilesTest, withoutDownloadsTheCopiesGoToAPrivateFolderOfTheUsersOwn)
{
    HomeWithoutDownloads home;
    ASSERT_TRUE(home.isValid());

    const auto base = EditingFiles::defaultBaseFolder();
    ASSERT_TRUE(base.ok()) << qPrintable(base.error().reason);
    // canonicalFilePath() is empty for a path that doesn't exist, so the next check proves that
    // the call above made the folder.
    const QString own = QFileInfo(home.own()).canonicalFilePath();
    EXPECT_FALSE(own.isEmpty());
    EXPECT_EQ(*base, own);
    struct stat made {};
    ASSERT_EQ(::lstat(QFile::encodeName(*base).constData(), &made), 0);
    // The mask 07777 takes in the setuid, setgid and sticky bits as well, so the mode must be
    // exactly 0700. lstat() looks at the entry itself and would not follow a link.
    EXPECT_EQ(made.st_mode & 07777, 0700u);
    EXPECT_EQ(made.st_uid, ::geteuid());

    // A Downloads folder, once there, is where they go.
    ASSERT_TRUE(QDir(home.home()).mkpath(QStringLiteral("Downloads")));
    // The private folder still exists at this point, yet Downloads goes first. The choice is made
    // anew with each call.
    const auto downloads = EditingFiles::defaultBaseFolder();
    ASSERT_TRUE(downloads.ok());
    EXPECT_EQ(*downloads,
              QFileInfo(QDir(home.home()).filePath(QStringLiteral("Downloads"))).canonicalFilePath());
}

// What stands at the private folder's name and is no private folder of
// ours is refused, left as it is, and the shared folder is not used instead.
TEST(EditingFilesTest, somethingElseAtThePrivateFoldersNameIsRefused)
{
    // Each entry puts something unfit at the private folder's name and answers whether that
    // worked, so a failed preparation isn't mistaken for a refusal.
    const struct {
        const char* name;
        std::function<bool(const QString& own, const QString& temporary)> make;
    } cases[] = {
        {"a folder others may enter",
         [](const QString& own, const QString&) {
             return QDir().mkdir(own) && ::chmod(QFile::encodeName(own).constData(), 0755) == 0;
         }},
        {"a link to a private folder",
         [](const QString& own, const QString& temporary) {
             // The target is a folder with mode 0700 made by this user, so the link itself is the
             // one thing left to refuse.
             const QString target = QDir(temporary).filePath(QStringLiteral("elsewhere"));
             return QDir().mkdir(target) && ::chmod(QFile::encodeName(target).constData(), 0700) == 0 &&
                    QFile::link(target, own);
         }},
        {"a file",
         [](const QString& own, const QString&) {
             QFile file(own);
             return file.open(QIODevice::WriteOnly);
         }},
    };
    for (const auto& c : cases) {
        // A new home for each case, so that what the last one left at the name doesn't get in the
        // way.
        HomeWithoutDownloads home;
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(c.make(home.own(), home.temporary())) << c.name;
        struct stat before {};
        ASSERT_EQ(::lstat(QFile::encodeName(home.own()).constData(), &before), 0) << c.name;

        const auto base = EditingFiles::defaultBaseFolder();
        ASSERT_FALSE(base.ok()) << c.name << ": " << qPrintable(*base);
        // The reason has to name the path, because it is what the person is shown and needs in
        // order to mend the folder.
        EXPECT_TRUE(base.error().reason.contains(home.own())) << c.name;
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(home.own()).constData(), &after), 0) << c.name;
        // st_mode holds the kind of entry as well as its permissions, so this also notices a link
        // or file that was replaced by a folder.
        EXPECT_EQ(after.st_mode, before.st_mode) << c.name << ": left as it was";
    }
}

// A private folder made first by another user would hand them the copies.
TEST(EditingFilesTest, aPrivateFolderOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a folder of another user needs root";
    HomeWithoutDownloads home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir().mkdir(home.own()));
    const QByteArray own = QFile::encodeName(home.own());
    // With 0700 the permissions are as they should be, which leaves the owner as the only ground
    // for the refusal.
    ASSERT_EQ(::chmod(own.constData(), 0700), 0);
    ASSERT_EQ(::chown(own.constData(), 1000, 1000), 0);

    const auto base = EditingFiles::defaultBaseFolder();
    ASSERT_FALSE(base.ok()) << qPrintable(*base);
    EXPECT_TRUE(base.error().reason.contains(u"another user")) << qPrintable(base.error().reason);
    struct stat after {};
    ASSERT_EQ(::lstat(own.constData(), &after), 0);
    EXPECT_EQ(after.st_uid, 1000u) << "left as it was";
}

TEST_F(PreviewEditingTest, copiesOfTheSameNameAreNumbered)
{
    const QUuid first = attachmentOf(picture(Qt::red));
    const QUuid second = attachmentOf(picture(Qt::green));
    const QUuid third = attachmentOf(picture(Qt::blue));
    const QDir folder(markupFolder());
    // Each copy is finished before the next is asked for, so the numbers follow the order of the
    // calls, unlike with requests made at the same time.
    EXPECT_EQ(copyOf(first), folder.filePath(QStringLiteral("Corner Shop.jpeg")));
    EXPECT_EQ(copyOf(second), folder.filePath(QStringLiteral("Corner Shop 2.jpeg")));
    EXPECT_EQ(copyOf(third), folder.filePath(QStringLiteral("Corner Shop 3.jpeg")));
    EXPECT_EQ(sessions().size(), 3);
}

TEST_F(PreviewEditingTest, outsideEditIsTakenBackAndTheOriginalKeptOnce)
{
    const QByteArray scan = picture(Qt::red);
    const QUuid id = attachmentOf(scan);
    const Stored before = stored(id);
    ASSERT_TRUE(open(id));
    QSignalSpy revision(editing_.get(), &PreviewEditing::revisionChanged);
    forgetUndo();

    // PNG bytes go into a copy whose name ends in jpeg. The content type below must come from the
    // bytes, not from the name.
    const QByteArray markedUp = picture(Qt::blue, "png");
    saveInEditor(opened_[0], markedUp);
    check();

    const Stored after = stored(id);
    EXPECT_EQ(after.bytes, markedUp);
    EXPECT_EQ(after.contentType, QStringLiteral("public.png"));
    EXPECT_EQ(after.sha256, capture::FileHashing::sha256Hex(markedUp));
    ASSERT_TRUE(after.thumbnail.has_value());
    EXPECT_NE(after.thumbnail, before.thumbnail);
    // Duplicate detection compares the file as it came in.
    EXPECT_EQ(after.receiptHash, capture::FileHashing::sha256Hex(scan));
    // The path is worked out from the library and the id, whether or not a file is there;
    // hasOriginal() tells whether one is kept.
    const QString original = *PreviewEditing::originalPath(*container_, id);
    EXPECT_EQ(readAll(original), scan);
    EXPECT_TRUE(editing_->hasOriginal(id));
    EXPECT_EQ(editing_->revision(), 1);
    EXPECT_EQ(revision.size(), 1);
    EXPECT_EQ(marked_, QList<QUuid>{id});
    // Taking in an outside edit must leave no undo step. forgetUndo() above removed those of the
    // preparation, so one found here would come from the check.
    EXPECT_FALSE(canUndo());
    // The stamp moves up to the copy's modification time, so the next check doesn't take the same
    // save for a new change.
    EXPECT_EQ(sessions().first().stamp,
              EditingFiles::modificationTime(opened_[0])->timeIntervalSinceReferenceDate());

    // A second change is taken in too; the kept original stays the first.
    const QByteArray again = picture(Qt::green, "png");
    // Counts its 5 seconds from the moved stamp, so this save is again newer than the last one
    // taken in.
    saveInEditor(opened_[0], again);
    check();
    EXPECT_EQ(stored(id).bytes, again);
    EXPECT_EQ(readAll(original), scan);
    EXPECT_EQ(editing_->revision(), 2);
}

TEST_F(PreviewEditingTest, changesThatAreNotTakenWait)
{
    const QByteArray scan = picture(Qt::red);
    const QUuid id = attachmentOf(scan);
    ASSERT_TRUE(open(id));

    struct Case {
        const char* name;
        QByteArray bytes;
        double after;
    };
    // In each case one thing stands in the way: too little time since the stamp, content of no
    // known kind, or size. The added 2000 bytes exceed the limit of 1500 set below, whatever the
    // picture itself takes up.
    const QList<Case> cases{
        {"withinHalfASecond", picture(Qt::blue, "png"), 0.4},
        {"unknownKind", QByteArray("plain text, no picture"), 5},
        {"beyondTheSizeLimit", picture(Qt::blue, "png") + QByteArray(2000, '\0'), 10},
    };
    // The session was begun by the object this one replaces. It carries over because the table is
    // kept in the settings, which both share.
    editing_ = makeEditing(1500);
    editing_->setMainContainer(container_);
    for (const Case& c : cases) {
        const double stamp = sessions().first().stamp;
        saveInEditor(opened_[0], c.bytes, c.after);
        check();
        EXPECT_EQ(stored(id).bytes, scan) << c.name;
        // The stamp must stay as it was. If it moved although nothing was taken in, the change
        // would look settled and be forgotten.
        EXPECT_EQ(sessions().first().stamp, stamp) << c.name;
        EXPECT_EQ(editing_->revision(), 0) << c.name;
        EXPECT_FALSE(editing_->hasOriginal(id)) << c.name;
    }
    // An unreadable copy is not ended by the 48-hour rule; it waits.
    clock_ = EditingFiles::modificationTime(opened_[0])->addingSeconds(PreviewEditing::expirySeconds + 60);
    check();
    EXPECT_EQ(sessions().size(), 1);
}

TEST_F(PreviewEditingTest, sameBytesAdvanceTheStampAndChangeNothing)
{
    const QByteArray scan = picture(Qt::red);
    const QUuid id = attachmentOf(scan);
    ASSERT_TRUE(open(id));
    saveInEditor(opened_[0], scan);
    check();
    EXPECT_EQ(stored(id).bytes, scan);
    EXPECT_FALSE(editing_->hasOriginal(id));
    // The counter goes up although the bytes are the same, so a new revision alone doesn't prove a
    // changed file.
    EXPECT_EQ(editing_->revision(), 1);
    EXPECT_EQ(sessions().first().stamp,
              EditingFiles::modificationTime(opened_[0])->timeIntervalSinceReferenceDate());
}

TEST_F(PreviewEditingTest, revertRestoresTheOriginalBytes)
{
    const QByteArray scan = picture(Qt::red);
    const QUuid id = attachmentOf(scan);
    const Stored before = stored(id);
    ASSERT_TRUE(open(id));
    // Both paths are noted now, because the revert ends the session and removes the kept original.
    const QString copy = opened_[0];
    saveInEditor(copy, picture(Qt::blue, "png"));
    check();
    ASSERT_NE(stored(id).bytes, scan);
    const QString original = *PreviewEditing::originalPath(*container_, id);
    forgetUndo();

    ASSERT_TRUE(revert(id));
    const Stored after = stored(id);
    EXPECT_EQ(after.bytes, scan);
    EXPECT_EQ(after.sha256, before.sha256);
    EXPECT_EQ(after.sha256, capture::FileHashing::sha256Hex(scan));
    EXPECT_EQ(after.contentType, QStringLiteral("public.jpeg"));
    EXPECT_FALSE(QFileInfo::exists(original));
    EXPECT_FALSE(editing_->hasOriginal(id));
    // One step for the edit and one for the revert: going back counts as a change too and doesn't
    // restore the old number.
    EXPECT_EQ(editing_->revision(), 2);
    // The session ended and its copy went to the Trash.
    EXPECT_TRUE(sessions().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(copy));
    // The person's markup is not lost: the Trash holds the edited copy, while the library has the
    // scan again.
    EXPECT_EQ(readAll(trashed(QFileInfo(copy).fileName())), picture(Qt::blue, "png"));
    EXPECT_FALSE(editing_->isWatching());
    EXPECT_FALSE(canUndo());

    // Nothing is kept any more.
    EXPECT_FALSE(revert(id));
}

TEST_F(PreviewEditingTest, confirmRevertAsksFirst)
{
    const QByteArray scan = picture(Qt::red);
    const QUuid id = attachmentOf(scan);
    ASSERT_TRUE(open(id));
    saveInEditor(opened_[0], picture(Qt::blue, "png"));
    check();

    QWidget window;
    // The box comes back while the question is still open, so the test can press its buttons. The
    // QPointer turns null if the box is deleted when it closes.
    QPointer<QMessageBox> box = editing_->confirmRevert(id, &window);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Revert to the original file?"));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    QPushButton* revertButton = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == QStringLiteral("Revert"))
            revertButton = qobject_cast<QPushButton*>(button);
    }
    ASSERT_NE(revertButton, nullptr);
    // Set up after the edit was taken in, so the signal waited for can only come from the revert.
    QSignalSpy revision(editing_.get(), &PreviewEditing::revisionChanged);
    revertButton->click();
    ASSERT_TRUE(revision.wait(10000));
    EXPECT_EQ(stored(id).bytes, scan);
}

TEST_F(PreviewEditingTest, revertUsesOnlyTheAttachmentsOwnLibrary)
{
    const QByteArray scan = picture(Qt::red);
    const QUuid id = attachmentOf(scan);
    // Another library whose originals folder holds a file named like the
    // main library's attachment.
    auto other = core::LibraryStore::openContainer(dir_.filePath(QStringLiteral("Other")), std::nullopt);
    ASSERT_TRUE(other.ok());
    std::shared_ptr<objectstore::ModelContainer> otherContainer(std::move(*other));
    // Built from the other library but with the id of the main library's attachment: the very file
    // that a search by id alone, across libraries, would find.
    const QString foreign = *PreviewEditing::originalPath(*otherContainer, id);
    ASSERT_TRUE(core::FileOperations::makeFolders(QFileInfo(foreign).path()).ok());
    ASSERT_TRUE(core::FileOperations::writeAtomically(foreign, picture(Qt::yellow), std::nullopt).ok());
    editing_->registerContainer(otherContainer, foundation::uuid::toString(QUuid::createUuid()));

    EXPECT_FALSE(editing_->hasOriginal(id));
    EXPECT_FALSE(revert(id));
    EXPECT_EQ(stored(id).bytes, scan);
}

TEST_F(PreviewEditingTest, unchangedCopyGoesToTheTrashAfter48Hours)
{
    const QUuid id = attachmentOf(picture(Qt::red));
    ASSERT_TRUE(open(id));
    const QString copy = opened_[0];
    const foundation::Date modified = *EditingFiles::modificationTime(copy);

    // The 48 hours count from the copy's modification time. A minute before the end the copy
    // stays; one second past it, below, it goes.
    clock_ = modified.addingSeconds(PreviewEditing::expirySeconds - 60);
    check();
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(sessions().size(), 1);

    clock_ = modified.addingSeconds(PreviewEditing::expirySeconds + 1);
    check();
    EXPECT_FALSE(QFileInfo::exists(copy));
    // The trashed file still equals the stored attachment, as the copy was left unchanged.
    EXPECT_EQ(readAll(trashed(QFileInfo(copy).fileName())), stored(id).bytes);
    EXPECT_TRUE(sessions().isEmpty());
    EXPECT_FALSE(editing_->isWatching());
}

TEST_F(PreviewEditingTest, sessionsEndWhenCopyOrAttachmentIsGone)
{
    // Two ways to end: the first session loses its copy, the second its attachment.
    const QUuid kept = attachmentOf(picture(Qt::red));
    const QUuid removed = attachmentOf(picture(Qt::green), QStringLiteral("Other Shop"));
    const QString keptCopy = *copyOf(kept);
    const QString removedCopy = *copyOf(removed);
    ASSERT_TRUE(QFile::remove(keptCopy));
    {
        auto found = container_->mainContext().fetch<ReceiptAttachment>(
            objectstore::FetchDescriptor::of<ReceiptAttachment>(ReceiptAttachment::idPredicate(removed)));
        ASSERT_TRUE(found && !found->isEmpty());
        auto receipt = found->first()->receipt();
        Actions::removeAttachment(found->first(), *receipt, container_->mainContext());
        // The removal must be saved, so that it holds for a check that looks in the store as well.
        ASSERT_TRUE(container_->mainContext().save().ok());
    }
    check();
    EXPECT_TRUE(sessions().isEmpty());
    // The copy of a removed attachment is moved to the Trash and not simply deleted, since it may
    // hold markup found nowhere else.
    EXPECT_TRUE(QFileInfo::exists(trashed(QFileInfo(removedCopy).fileName())));
}

TEST_F(PreviewEditingTest, sessionNamingAPathOutsideTheFolderEndsWithoutTouchingIt)
{
    const QUuid id = attachmentOf(picture(Qt::red));
    const QString outside = QDir(baseFolder()).filePath(QStringLiteral("outside.jpeg"));
    ASSERT_TRUE(core::FileOperations::writeAtomically(outside, "keep me", std::nullopt).ok());
    ASSERT_TRUE(QDir().mkpath(markupFolder()));
    // A relative path that climbs out, an absolute path, and the parent folder itself.
    for (const QString& file : {QStringLiteral("../outside.jpeg"), outside, QStringLiteral("..")}) {
        EditingSessions::Table table;
        // Stamp 0 is the start of 2001, so the outside file looks changed, and the clock below
        // also makes it look long expired. If the path were followed, the file could be read in or
        // trashed; instead the entry is dropped.
        table.insert(foundation::uuid::toString(id), EditingSession{file, 0, std::nullopt});
        EditingSessions::store(*defaults_, table);
        clock_ = foundation::Date::now().addingSeconds(PreviewEditing::expirySeconds * 2);
        check();
        EXPECT_TRUE(sessions().isEmpty()) << file.toStdString();
        EXPECT_EQ(readAll(outside), QByteArray("keep me")) << file.toStdString();
    }
    // Opening makes a new copy in the folder instead of reusing the entry.
    EditingSessions::Table table;
    table.insert(foundation::uuid::toString(id),
                 EditingSession{QStringLiteral("../outside.jpeg"), 0, std::nullopt});
    EditingSessions::store(*defaults_, table);
    EXPECT_EQ(copyOf(id), QDir(markupFolder()).filePath(QStringLiteral("Corner Shop.jpeg")));
    EXPECT_EQ(readAll(outside), QByteArray("keep me"));
}

TEST_F(PreviewEditingTest, sessionsOfAnUnregisteredLibraryWait)
{
    auto opened = core::LibraryStore::openContainer(dir_.filePath(QStringLiteral("File")), std::nullopt);
    ASSERT_TRUE(opened.ok());
    std::shared_ptr<objectstore::ModelContainer> file(std::move(*opened));
    // Sessions of a library other than the main one are stored under this key, which is how they
    // find their library again after it was closed.
    const QString key = foundation::uuid::toString(QUuid::createUuid());
    editing_->registerContainer(file, key);
    const QByteArray scan = picture(Qt::red);
    const QUuid id = attachmentOf(scan, QStringLiteral("Library File"), file.get());
    ASSERT_TRUE(open(id));
    EXPECT_EQ(sessions().first().library, key);

    editing_->unregisterContainer(key);
    saveInEditor(opened_[0], picture(Qt::blue, "png"));
    // Far past the 48 hours, but without its library the session can't be judged, so it must
    // neither expire nor lose the change.
    clock_ = foundation::Date::now().addingSeconds(PreviewEditing::expirySeconds * 2);
    check();
    EXPECT_EQ(sessions().size(), 1);

    editing_->registerContainer(file, key);
    // With the library back, the waiting change is taken in although the copy is past its time:
    // the edit comes before the expiry.
    check();
    objectstore::ModelContext context(*file);
    const auto found = context.fetch<ReceiptAttachment>(
        objectstore::FetchDescriptor::of<ReceiptAttachment>(ReceiptAttachment::idPredicate(id)));
    ASSERT_TRUE(found && !found->isEmpty());
    EXPECT_EQ(found->first()->blob()->data(), picture(Qt::blue, "png"));
    // Only the main library has a folder of copies to tell.
    EXPECT_TRUE(marked_.isEmpty());
}

TEST_F(PreviewEditingTest, watchingPicksUpASaveWithoutBeingAsked)
{
    // The settle delay is zero here while the interval stays at an hour, so the check can't come
    // from the timer but must follow from watching the folder.
    editing_ = makeEditing(104'857'600, true);
    editing_->setMainContainer(container_);
    const QUuid id = attachmentOf(picture(Qt::red));
    ASSERT_TRUE(open(id));
    // Has to be listening before the save, as the check starts without a call from the test.
    QSignalSpy revision(editing_.get(), &PreviewEditing::revisionChanged);
    saveInEditor(opened_[0], picture(Qt::blue, "png"));
    ASSERT_TRUE(revision.wait(10000));
    EXPECT_EQ(stored(id).bytes, picture(Qt::blue, "png"));
}

TEST_F(PreviewEditingTest, registrationMovesAnOlderFolderAndPrunesOriginals)
{
    const QUuid id = attachmentOf(picture(Qt::red));
    const QString legacy = QDir(baseFolder()).filePath(QStringLiteral("Quillbin Markup"));
    ASSERT_TRUE(QDir().mkpath(legacy));
    ASSERT_TRUE(core::FileOperations::writeAtomically(QDir(legacy).filePath(QStringLiteral("old.pdf")), "old",
                                                      std::nullopt)
                    .ok());
    // Three files for the clean-up to judge: one of an existing attachment, one whose id belongs
    // to no attachment, and one that isn't named like an original at all. Only the second may go.
    const QString kept = *PreviewEditing::originalPath(*container_, id);
    const QString orphan = *PreviewEditing::originalPath(*container_, QUuid::createUuid());
    const QString notes = QFileInfo(kept).dir().filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(core::FileOperations::makeFolders(QFileInfo(kept).path()).ok());
    for (const QString& path : {kept, orphan, notes})
        ASSERT_TRUE(core::FileOperations::writeAtomically(path, "bytes", std::nullopt).ok());

    // A new object registers the library again with the old folder and the files in place; the one
    // from SetUp() did so before they existed.
    editing_ = makeEditing();
    editing_->setMainContainer(container_);
    EXPECT_EQ(readAll(QDir(markupFolder()).filePath(QStringLiteral("old.pdf"))), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(legacy));
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_FALSE(QFileInfo::exists(orphan));
    EXPECT_TRUE(QFileInfo::exists(notes));
}

TEST_F(PreviewEditingTest, sessionTableRoundTripsAndRefusesDamage)
{
    EditingSessions::Table table;
    // The slash in the name has to survive the encoding, and 123.25 can be held exactly in binary,
    // so the tables can be compared for equality.
    table.insert(QStringLiteral("8C2F0B3E-1D2A-4C5B-9E6F-7A8B9C0D1E2F"),
                 EditingSession{QStringLiteral("Shop/1.pdf"), 123.25, std::nullopt});
    table.insert(QStringLiteral("0C2F0B3E-1D2A-4C5B-9E6F-7A8B9C0D1E2F"),
                 EditingSession{QStringLiteral("a.png"), 7, QStringLiteral("LIB")});
    const QByteArray bytes = EditingSessions::encode(table);
    EXPECT_EQ(EditingSessions::decode(bytes), table);
    EXPECT_TRUE(bytes.contains(R"("library":"LIB")"));
    // The key is written just for the session that has a library; the other leaves it out instead
    // of storing an empty value.
    EXPECT_EQ(bytes.count("library"), 1);
    // In turn: a list instead of an object, a file name that is a number, a missing file name, and
    // text that isn't JSON. Damage rejects the whole table and doesn't yield half of it.
    for (const QByteArray& damaged : {QByteArray("[]"), QByteArray("{\"x\":{\"file\":1,\"stamp\":2}}"),
                                      QByteArray("{\"x\":{\"stamp\":2}}"), QByteArray("not json")})
        EXPECT_FALSE(EditingSessions::decode(damaged).has_value()) << damaged.constData();
    // A setting of the wrong type loads as an empty table, so a damaged setting doesn't stop the
    // program from editing.
    defaults_->setValue(EditingSessions::settingsKey.toString(), QStringLiteral("text, not data"));
    EXPECT_TRUE(sessions().isEmpty());
}

TEST_F(PreviewEditingTest, inspectorStripOffersRevertOnlyWhileAnOriginalIsKept)
{
    const QUuid id = attachmentOf(picture(Qt::red));
    // Fetched from the model's own main context, because the strip is built on that model and
    // shows its objects.
    auto found = model_->mainContext().fetch<ReceiptAttachment>(
        objectstore::FetchDescriptor::of<ReceiptAttachment>(ReceiptAttachment::idPredicate(id)));
    ASSERT_TRUE(found && !found->isEmpty());
    AttachmentStrip strip(*model_);
    AttachmentOpeners openers;
    // Connects the strip to PreviewEditing: the menu's entries for opening and reverting go
    // through these functions.
    editing_->fillOpeners(openers);
    strip.setOpeners(openers);
    strip.setReceipt(found->first()->receipt());
    // Builds a new menu with each call, so the titles show whether an original is kept at that
    // moment.
    const auto titles = [&strip] {
        QStringList result;
        const std::unique_ptr<QMenu> menu = strip.attachmentMenu(0);
        for (QAction* action : menu->actions())
            result.append(action->text());
        return result;
    };
    EXPECT_FALSE(titles().contains(QStringLiteral("Revert to Original…")));

    // Held in a variable because the menu owns its actions, which have to live until the trigger
    // has run.
    const std::unique_ptr<QMenu> menu = strip.attachmentMenu(0);
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Open in Another Program"))
            action->trigger();
    }
    // The menu gives no answer of its own, so the recorded opening is the sign that the copy has
    // been written.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened_.size() == 1; }, 10000));
    saveInEditor(opened_[0], picture(Qt::blue, "png"));
    check();
    EXPECT_TRUE(titles().contains(QStringLiteral("Revert to Original…")));
}

} // namespace
} // namespace qb::ui
