/*
 * Exercises the two asynchronous entry points, load for mime data and readFiles for paths, against
 * a real temporary folder, and checks what reaches their callbacks. The fixture fills the folder
 * with regular files, a directory, a FIFO and symbolic links, and the tests name their input from
 * it. loadAndWait and readAndWait start a call, run the event loop until the callback has come,
 * and return a record of what arrived, how often, on which thread and whether before the call
 * returned. This needs the application object, so SetUp obtains it first.
 */
#include "QBUI/Capture/ProviderLoader.h"

#include "ParamNames.h"
#include "QtPrinting.h"
#include "TestFiles.h"
#include "WidgetApplication.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::ui::ProviderLoader {

// Stands in the namespace of LoadedFile so that argument-dependent lookup finds it from QList's
// comparison and from EXPECT_EQ. The name is optional: no name equals only no name, not an empty
// one.
inline bool operator==(const LoadedFile& a, const LoadedFile& b)
{
    return a.data == b.data && a.name == b.name;
}

// GoogleTest finds this by argument-dependent lookup when an expectation fails. Cutting at 40
// bytes keeps a file of the maximum size out of the test log: "jpeg bytes a" prints whole, while
// the 41 bytes of the pdf constant lose their last newline and gain the ellipsis.
inline void PrintTo(const LoadedFile& file, std::ostream* out)
{
    *out << '(' << file.data.left(40).toStdString() << (file.data.size() > 40 ? "…" : "") << ", "
         << (file.name ? file.name->toStdString() : std::string("no name")) << ')';
}

} // namespace qb::ui::ProviderLoader

namespace qb::ui {
namespace {

using ProviderLoader::LoadedFile;
using testsupport::paramNames;
using testsupport::writeNewFile;

// An upper bound only: the wait ends as soon as the callback has run, so a passing test does not
// spend this time.
constexpr int deadlineMs = 5000;
const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
const QByteArray
    message("From: shop@example.com\r\nTo: me@example.com\r\nSubject: Your receipt\r\n\r\nThanks.\r\n");
// The four high bytes in the second line are not valid UTF-8, so a detour through text would
// change the data and fail the comparisons.
const QByteArray pdf("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n%%EOF\n");

// The accepted lists the drop and paste entries pass.
QStringList dropAccepted()
{
    return {ReceiptDrop::mailMessageType(), QStringLiteral("message/rfc822")};
}

QStringList pasteAccepted()
{
    // Drops the leading text/uri-list; file URLs are delivered without being in the accepted list.
    // What stays keeps its order, which decides between several offered formats. listsInTheirOrder
    // pins the first entry that this cut relies on.
    return ReceiptDrop::pasteTypes().mid(1);
}

using Refusal = ProviderLoader::Refusal;
using Reason = Refusal::Reason;

QStringList namesOf(const QList<Refusal>& refused)
{
    QStringList names;
    for (const Refusal& refusal : refused)
        names << refusal.name;
    return names;
}

// Keeps the order of the refusals, as namesOf does, so the same index in both lists speaks of the
// same file.
QList<Reason> reasonsOf(const QList<Refusal>& refused)
{
    QList<Reason> reasons;
    for (const Refusal& refusal : refused)
        reasons << refusal.reason;
    return reasons;
}

// What the callback of load received and how it was called. The fields hold the values of the
// latest call, so they describe the one delivery only where calls is 1. With no call at all,
// calledBeforeReturn stays false, and it is calls that shows the failure.
struct Outcome {
    QStringList paths;
    QList<LoadedFile> items;
    QStringList refused;
    QList<Reason> reasons;
    int calls = 0;
    bool returned = false;
    bool calledBeforeReturn = false;
    bool onGuiThread = false;
};

// Loads and waits, with a deadline, for the completion; then lets queued
// events run so a second call would show.
Outcome loadAndWait(const QMimeData& data, const QStringList& accepted)
{
    // Shared with the callback rather than captured by reference: a completion that comes after
    // the deadline, when this function has returned, still writes to a live object.
    auto outcome = std::make_shared<Outcome>();
    ProviderLoader::load(
        data, accepted, [outcome](QStringList paths, QList<LoadedFile> items, QList<Refusal> refused) {
            ++outcome->calls;
            // While load is still running, returned is false, so a callback made from inside it
            // records true here.
            outcome->calledBeforeReturn = !outcome->returned;
            outcome->onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            outcome->paths = std::move(paths);
            outcome->items = std::move(items);
            outcome->refused = namesOf(refused);
            outcome->reasons = reasonsOf(refused);
        });
    outcome->returned = true;
    // Waiting runs the event loop of this thread, which lets a completion queued to it arrive. An
    // ASSERT cannot be used in a function that returns a value, so after a missed deadline the
    // empty outcome goes back with calls at 0.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->calls > 0; }, deadlineMs)) << "no completion";
    QCoreApplication::processEvents();
    return *outcome;
}

struct ReadOutcome {
    QList<LoadedFile> items;
    QStringList refused;
    QList<Reason> reasons;
    int calls = 0;
    bool returned = false;
    bool calledBeforeReturn = false;
    bool onGuiThread = false;
};

// Follows the same steps as loadAndWait for readFiles, whose callback has no list of paths.
ReadOutcome readAndWait(const QStringList& paths)
{
    auto outcome = std::make_shared<ReadOutcome>();
    ProviderLoader::readFiles(paths, [outcome](QList<LoadedFile> items, QList<Refusal> refused) {
        ++outcome->calls;
        outcome->calledBeforeReturn = !outcome->returned;
        outcome->onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        outcome->items = std::move(items);
        outcome->refused = namesOf(refused);
        outcome->reasons = reasonsOf(refused);
    });
    outcome->returned = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->calls > 0; }, deadlineMs)) << "no completion";
    QCoreApplication::processEvents();
    return *outcome;
}

QImage picture()
{
    // One corner pixel, at the far end of both axes, differs from the rest, so a flipped, rotated
    // or cropped copy does not compare equal. The format is the one the decoded PNG is converted
    // to before the comparison.
    QImage image(5, 3, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 40));
    image.setPixelColor(4, 2, QColor(10, 220, 90));
    return image;
}

// The buffer writes straight into bytes and must be open before save is called.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Counts reads of a file as the kernel reports them.
class AccessWatch {
public:
    // Create the watch before the action under test, since inotify reports only what happens after
    // the watch was added. Opening a file or asking for its size raises no IN_ACCESS, and neither
    // does access through a memory mapping.
    explicit AccessWatch(const QString& path)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(fd_, 0);
        EXPECT_GE(::inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_ACCESS), 0);
    }
    ~AccessWatch() { ::close(fd_); }
    // The object owns its descriptor; a copy would close the same one a second time.
    AccessWatch(const AccessWatch&) = delete;
    AccessWatch& operator=(const AccessWatch&) = delete;

    bool wasRead() const
    {
        // The descriptor is non-blocking, so with no event queued read returns -1 at once and the
        // answer is false. A successful read takes events off the queue, so a second call may
        // answer false for the same access: ask once, after the work is done.
        char buffer[4096];
        return ::read(fd_, buffer, sizeof buffer) > 0;
    }

private:
    int fd_;
};

// GoogleTest makes a new object for each test, so each starts with its own folder, removed again
// with dir_. The helpers are public because the fill functions of the table call them from outside
// the class.
class ProviderLoaderTest : public testing::Test {
public:
    void SetUp() override
    {
        // Must come before any load: the callbacks in the wait helpers dereference
        // QCoreApplication::instance(), and the waits need an event loop.
        testsupport::widgetApplication();
        ASSERT_TRUE(dir_.isValid());
        writeNewFile(path("a.jpg"), "jpeg bytes a");
        writeNewFile(path("b.pdf"), pdf);
        writeNewFile(path("message.eml"), message);
        ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder")));
        // Nothing opens the writing end, so an ordinary blocking open of this pipe for reading
        // would hang. A loader has to look at the file type before it opens the path.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
        ASSERT_TRUE(QFile::link(path("b.pdf"), path("link.pdf")));
        // The target is not created anywhere, so the link exists while following it fails.
        ASSERT_TRUE(QFile::link(path("nowhere"), path("dangling")));
    }

    QString path(const QString& name) const { return dir_.filePath(name); }
    QString path(const char* name) const { return path(QString::fromUtf8(name)); }
    // Does not check that the files exist, so rows can name one that is missing, such as gone.pdf.
    QList<QUrl> urls(std::initializer_list<const char*> names) const
    {
        QList<QUrl> list;
        for (const char* name : names)
            list.append(QUrl::fromLocalFile(path(name)));
        return list;
    }
    QStringList paths(const QStringList& names) const
    {
        QStringList list;
        for (const QString& name : names)
            list.append(path(name));
        return list;
    }
    // A file of `size` bytes that holds no data blocks, made without writing.
    QString sparseFile(const char* name, qint64 size) const
    {
        const QString file = path(name);
        // O_EXCL makes the open fail if the name is taken, so a test cannot overwrite a file from
        // SetUp by mistake.
        const int fd =
            ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        // Extending an empty file leaves a hole that reads as zeros. The size is real to whoever
        // asks for it, yet making it costs no writing.
        EXPECT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        return file;
    }

protected:
    QTemporaryDir dir_;
};

// Loading mime data -----------------------------------------------------------

struct LoadCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    // A function rather than ready data, because the rows are built before any fixture exists and
    // the folder's path is not known until then. QMimeData cannot be copied into a row either.
    std::function<void(QMimeData&, const ProviderLoaderTest&)> fill;
    QStringList accepted;
    QStringList paths; // file names in the test folder
    QList<LoadedFile> items;
    QStringList refused;
};

class LoadTable : public ProviderLoaderTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTable, deliversOnceLaterOnTheGuiThread)
{
    const LoadCase& c = GetParam();
    QMimeData data;
    c.fill(data, *this);

    const Outcome outcome = loadAndWait(data, c.accepted);

    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.calledBeforeReturn);
    EXPECT_TRUE(outcome.onGuiThread);
    // Compares full paths in the folder. For link.pdf this means the link's own path is expected,
    // not that of its target.
    EXPECT_EQ(outcome.paths, paths(c.paths));
    EXPECT_EQ(outcome.items, c.items);
    EXPECT_EQ(outcome.refused, c.refused);
}

void setUrls(QMimeData& data, const ProviderLoaderTest& test, std::initializer_list<const char*> names)
{
    data.setUrls(test.urls(names));
}

// The three lists that end a row are the expected paths, items and refused names, in this order.
// An empty one is a check too: nothing of that kind may be delivered.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadTable,
    testing::Values(
        LoadCase{"emptyMimeData", [](QMimeData&, const ProviderLoaderTest&) {}, pasteAccepted(), {}, {}, {}},
        LoadCase{"fileUrlsInTheirOrder",
                 [](QMimeData& d, const ProviderLoaderTest& t) {
                     // Reverse alphabetical order, so a loader that sorted the files would fail.
                     setUrls(d, t, {"b.pdf", "a.jpg"});
                 },
                 pasteAccepted(),
                 {QStringLiteral("b.pdf"), QStringLiteral("a.jpg")},
                 {},
                 {}},
        LoadCase{"droppedFileUrls",
                 [](QMimeData& d, const ProviderLoaderTest& t) {
                     setUrls(d, t, {"a.jpg", "message.eml"});
                 },
                 dropAccepted(),
                 {QStringLiteral("a.jpg"), QStringLiteral("message.eml")},
                 {},
                 {}},
        LoadCase{"linkToAFileIsAFile",
                 [](QMimeData& d, const ProviderLoaderTest& t) { setUrls(d, t, {"link.pdf"}); },
                 dropAccepted(),
                 {QStringLiteral("link.pdf")},
                 {},
                 {}},
        LoadCase{"nonLocalUrlsIgnored",
                 [](QMimeData& d, const ProviderLoaderTest& t) {
                     // The web address comes first and must neither stop the local file after it
                     // nor appear among the refused names.
                     QList<QUrl> list{QUrl(QStringLiteral("https://example.com/b.pdf"))};
                     list += t.urls({"a.jpg"});
                     d.setUrls(list);
                 },
                 pasteAccepted(),
                 {QStringLiteral("a.jpg")},
                 {},
                 {}},
        LoadCase{"whatIsNoFileIsRefusedByName",
                 [](QMimeData& d, const ProviderLoaderTest& t) {
                     // The good file stands between the bad ones, so the row shows that a refusal
                     // does not end the loading and that refused names keep the order of the
                     // input.
                     setUrls(d, t, {"folder", "pipe", "a.jpg", "gone.pdf", "dangling"});
                 },
                 pasteAccepted(),
                 {QStringLiteral("a.jpg")},
                 {},
                 {QStringLiteral("folder"), QStringLiteral("pipe"), QStringLiteral("gone.pdf"),
                  QStringLiteral("dangling")}},
        LoadCase{"droppedMessage",
                 [](QMimeData& d, const ProviderLoaderTest&) {
                     d.setData(QStringLiteral("message/rfc822"), message);
                 },
                 dropAccepted(),
                 {},
                 {LoadedFile{message, std::nullopt}},
                 {}},
        LoadCase{"messageWinsOverTheUrlBesideIt",
                 [](QMimeData& d, const ProviderLoaderTest& t) {
                     // The same mail is offered as a file and as data. Only the data is expected,
                     // with the paths empty, so one mail is not taken in twice.
                     setUrls(d, t, {"message.eml"});
                     d.setData(QStringLiteral("message/rfc822"), message);
                 },
                 dropAccepted(),
                 {},
                 {LoadedFile{message, std::nullopt}},
                 {}},
        LoadCase{"droppedPictureDataTakesNothing",
                 [](QMimeData& d, const ProviderLoaderTest&) {
                     // No entry of the drop list matches image/png. Data of an unlisted type is
                     // passed over in silence, not reported as refused.
                     d.setData(QStringLiteral("image/png"), encoded(picture(), "PNG"));
                 },
                 dropAccepted(),
                 {},
                 {},
                 {}},
        LoadCase{"pastedPdfData",
                 [](QMimeData& d, const ProviderLoaderTest&) {
                     d.setData(QStringLiteral("application/pdf"), pdf);
                 },
                 pasteAccepted(),
                 {},
                 {LoadedFile{pdf, std::nullopt}},
                 {}},
        LoadCase{"firstAcceptedTypeWins",
                 [](QMimeData& d, const ProviderLoaderTest&) {
                     // JPEG is offered first, but application/pdf stands earlier in the accepted
                     // list. The accepted order decides, and one format is taken, not both.
                     d.setData(QStringLiteral("image/jpeg"), "jpeg data");
                     d.setData(QStringLiteral("application/pdf"), pdf);
                 },
                 pasteAccepted(),
                 {},
                 {LoadedFile{pdf, std::nullopt}},
                 {}},
        LoadCase{"anyOtherPictureFormatAsOffered",
                 [](QMimeData& d, const ProviderLoaderTest&) {
                     d.setData(QStringLiteral("text/html"), "<img>");
                     d.setData(QStringLiteral("image/webp"), "RIFF webp data");
                 },
                 pasteAccepted(),
                 {},
                 {LoadedFile{"RIFF webp data", std::nullopt}},
                 {}},
        LoadCase{"pastedTextTakesNothing",
                 [](QMimeData& d, const ProviderLoaderTest&) { d.setText(QStringLiteral("Costco 12.50")); },
                 pasteAccepted(),
                 {},
                 {},
                 {}}),
    paramNames([](const LoadCase& c) { return c.name; }));

TEST_F(ProviderLoaderTest, pastedImageDataBecomesANamelessPng)
{
    QMimeData data;
    // Stores an image object and no encoded bytes, unlike setData with image/png, so the loader
    // has to do the encoding.
    data.setImageData(picture());

    const Outcome outcome = loadAndWait(data, pasteAccepted());

    EXPECT_EQ(outcome.calls, 1);
    // Stops the test here if the list is empty, before the lines below index into it.
    ASSERT_EQ(outcome.items.size(), 1);
    EXPECT_FALSE(outcome.items[0].name.has_value());
    EXPECT_TRUE(outcome.items[0].data.startsWith(pngSignature));
    // The PNG reader chooses its own pixel format, and images of different formats do not compare
    // equal, hence the conversion.
    EXPECT_EQ(QImage::fromData(outcome.items[0].data, "PNG").convertToFormat(QImage::Format_ARGB32),
              picture());
}

TEST_F(ProviderLoaderTest, pastedUrlsComeBeforeThePastedPicture)
{
    QMimeData data;
    // With a picture beside them, the URLs are still sorted into paths and refusals, and all three
    // lists arrive in a single call. This differs from a dropped message, which replaces its URL.
    data.setUrls(urls({"a.jpg", "pipe", "b.pdf"}));
    data.setImageData(picture());

    const Outcome outcome = loadAndWait(data, pasteAccepted());

    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.paths, paths({QStringLiteral("a.jpg"), QStringLiteral("b.pdf")}));
    EXPECT_EQ(outcome.refused, QStringList{QStringLiteral("pipe")});
    ASSERT_EQ(outcome.items.size(), 1);
    EXPECT_TRUE(outcome.items[0].data.startsWith(pngSignature));
}

// The size limit ----------------------------------------------------------------

TEST_F(ProviderLoaderTest, aFileOneByteOverTheLimitIsRefusedUnread)
{
    // The two files lie on either side of the boundary: the limit itself is accepted, one byte
    // more is refused.
    const QString file = sparseFile("large.pdf", ProviderLoader::maximumFileBytes + 1);
    const QString atLimit = sparseFile("limit.pdf", ProviderLoader::maximumFileBytes);
    AccessWatch watch(file);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(atLimit)});

    const Outcome loaded = loadAndWait(data, pasteAccepted());
    // Goes to readFiles directly, without load in between, since the limit must hold there too.
    // The one watch covers both calls.
    const ReadOutcome read = readAndWait({file});

    EXPECT_EQ(loaded.paths, QStringList{atLimit});
    EXPECT_EQ(loaded.refused, QStringList{QStringLiteral("large.pdf")});
    EXPECT_EQ(loaded.reasons, QList<Reason>{Reason::tooLarge});
    EXPECT_TRUE(read.items.isEmpty());
    EXPECT_EQ(read.refused, QStringList{QStringLiteral("large.pdf")});
    EXPECT_EQ(read.reasons, QList<Reason>{Reason::tooLarge});
    // Asked last, when both calls have completed. The next test shows that the same kind of watch
    // does report a read, which gives this negative answer its meaning.
    EXPECT_FALSE(watch.wasRead());
}

TEST_F(ProviderLoaderTest, aFileOfExactlyTheLimitIsRead)
{
    const QString file = sparseFile("limit.pdf", ProviderLoader::maximumFileBytes);
    AccessWatch watch(file);

    const ReadOutcome read = readAndWait({file});

    EXPECT_TRUE(read.refused.isEmpty());
    ASSERT_EQ(read.items.size(), 1);
    EXPECT_EQ(read.items[0].data.size(), ProviderLoader::maximumFileBytes);
    // Compares an optional with a plain string, which is also false when there is no name.
    EXPECT_EQ(read.items[0].name, QStringLiteral("limit.pdf"));
    EXPECT_TRUE(watch.wasRead()); // the watch sees reads
}

// Reading pasted files ----------------------------------------------------------

TEST_F(ProviderLoaderTest, readsRegularFilesAndRefusesTheRestByName)
{
    const ReadOutcome read = readAndWait(
        paths({QStringLiteral("a.jpg"), QStringLiteral("folder"), QStringLiteral("pipe"),
               QStringLiteral("gone.pdf"), QStringLiteral("link.pdf"), QStringLiteral("dangling")}));

    EXPECT_EQ(read.calls, 1);
    EXPECT_FALSE(read.calledBeforeReturn);
    EXPECT_TRUE(read.onGuiThread);
    // The linked file comes with the contents of b.pdf under the name of the link. Items keep the
    // order of the input although refused paths lay between them.
    EXPECT_EQ(read.items, (QList<LoadedFile>{{"jpeg bytes a", QStringLiteral("a.jpg")},
                                             {pdf, QStringLiteral("link.pdf")}}));
    EXPECT_EQ(read.refused, (QStringList{QStringLiteral("folder"), QStringLiteral("pipe"),
                                         QStringLiteral("gone.pdf"), QStringLiteral("dangling")}));
    // Matches the names above by index: folder and pipe exist but are not regular files, while
    // gone.pdf and the dangling link lead to nothing that can be opened.
    EXPECT_EQ(read.reasons, (QList<Reason>{Reason::notRegularFile, Reason::notRegularFile, Reason::unreadable,
                                           Reason::unreadable}));
}

TEST_F(ProviderLoaderTest, readingNothingStillCompletesOnceLater)
{
    // With no paths there is no file to wait for, yet the callback must still come, and not from
    // inside the call, so callers can rely on it without a special case for an empty list.
    const ReadOutcome read = readAndWait({});

    EXPECT_EQ(read.calls, 1);
    EXPECT_FALSE(read.calledBeforeReturn);
    EXPECT_TRUE(read.onGuiThread);
    EXPECT_TRUE(read.items.isEmpty());
    EXPECT_TRUE(read.refused.isEmpty());
}

TEST(ReceiptDropTypes, listsInTheirOrder)
{
    EXPECT_EQ(ReceiptDrop::dropTypes(),
              (QStringList{QStringLiteral("text/uri-list"), QStringLiteral("message/rfc822"),
                           QStringLiteral("message/rfc822")}));
    EXPECT_EQ(
        ReceiptDrop::pasteTypes(),
        (QStringList{QStringLiteral("text/uri-list"), QStringLiteral("application/pdf"),
                     QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/tiff"),
                     QStringLiteral("image/heic"), QStringLiteral("image/*")}));
}

} // namespace
} // namespace qb::ui
