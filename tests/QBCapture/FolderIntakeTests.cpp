/*
 * Exercises the rules for taking files from a watched folder, step by step: which names to skip,
 * when a file has stopped changing, what its content makes it, and where it goes afterwards. Most
 * tests are tables of inputs and expected answers handed to FolderIntake functions. The folder
 * fixture builds real directories and links, because overlap depends on what paths resolve to.
 * Free names are first tested through a predicate alone, then in a real folder, and finally
 * through moveIntoSubfolder, which has to cope with a name being taken between the look and the
 * move.
 */
#include "QBCapture/Attachments/FolderIntake.h"

#include "FileCorpus.h"
#include "QtPrinting.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

namespace FolderIntake = qb::capture::FolderIntake;
using qb::foundation::Date;

// Turns an absent kind into the word none, so that the tables below can state refusal and kind in
// one column.
QString describe(const std::optional<FolderIntake::Kind>& kind)
{
    return kind ? qb::foundation::rawValue(*kind) : QStringLiteral("none");
}

TEST(FolderIntake, labelsAndKinds)
{
    // This label is also used as the folder's name on disk by the tests of unique names and of
    // moving.
    EXPECT_EQ(FolderIntake::importedLabel.toString(), QStringLiteral("Imported"));
    EXPECT_EQ(FolderIntake::notImportedLabel.toString(), QStringLiteral("Not Imported"));
    QStringList raw;
    for (FolderIntake::Kind kind : qb::foundation::allCases<FolderIntake::Kind>())
        raw << qb::foundation::rawValue(kind);
    EXPECT_EQ(raw, (QStringList{QStringLiteral("photo"), QStringLiteral("pdf"), QStringLiteral("email")}));
    EXPECT_EQ(qb::foundation::fromRaw<FolderIntake::Kind>(u"email"), FolderIntake::Kind::email);
    EXPECT_FALSE(qb::foundation::fromRaw<FolderIntake::Kind>(u"Photo").has_value());
    // Needs a hash for Kind as well as equality; the same kind given twice must collapse to one
    // element.
    const QSet<FolderIntake::Kind> ignored{FolderIntake::Kind::photo, FolderIntake::Kind::photo};
    EXPECT_EQ(ignored.size(), 1);
}

TEST(FolderIntake, skipsHiddenLockAndPartialFiles)
{
    struct Row {
        const char16_t* name;
        bool skipped;
    };
    // Two prefixes hide a file, a dot and "~$" in exactly that order, so "$~Budget.xlsx" is taken.
    // Otherwise only the last extension counts, in any letter case: "scan.pdf.icloud" is skipped,
    // "scan.icloud.pdf" is not. The extension must match as a whole and follow a dot, which lets
    // "report.tmpx" and plain "tmp" through.
    const Row rows[] = {
        {u".DS_Store", true},
        {u"~$Budget.xlsx", true},
        {u"scan.pdf.icloud", true},
        {u"movie.PART", true},
        {u"report.crdownload", true},
        {u"photo.jpg.partial", true},
        {u"file.Download", true},
        {u"archive.TMP", true},
        {u".hidden.pdf", true},
        {u"receipt.pdf", false},
        {u"archive.tmp.pdf", false},
        {u"~Budget.xlsx", false},
        {u"$~Budget.xlsx", false},
        {u"tmp", false},
        {u"notes", false},
        {u"report.tmpx", false},
        {u"part.pdf", false},
        {u"scan.icloud.pdf", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FolderIntake::shouldSkip(row.name), row.skipped)
            << QString::fromUtf16(row.name).toStdString();
}

TEST(FolderIntake, settlesOnlyWhenUnchangedNonEmptyAndQuiet)
{
    // A fixed moment, from which each row derives its own current time, so the result never
    // depends on the clock.
    const Date modified(700'000'000);
    const FolderIntake::Stamp stamp{2048, modified};
    struct Row {
        const char* what;
        FolderIntake::Stamp current;
        // The stamp from the look before; without one the file counts as first seen and cannot be
        // settled, however old it is.
        std::optional<FolderIntake::Stamp> previous;
        double secondsSinceModified;
        bool settled;
    };
    // The quiet time passed below is 3.0 seconds and its edge is inclusive: an age of 3 settles, 2
    // does not. The empty file matches its previous stamp and is 60 seconds old, yet still has to
    // wait, since it may be one whose content has not arrived. A file dated ten seconds ahead has
    // an age of -10, which is below 3.
    const Row rows[] = {
        {"first seen", stamp, std::nullopt, 60, false},
        {"empty", {0, modified}, FolderIntake::Stamp{0, modified}, 60, false},
        {"size changed", stamp, FolderIntake::Stamp{1024, modified}, 60, false},
        {"time changed", stamp, FolderIntake::Stamp{2048, modified.addingSeconds(-1)}, 60, false},
        {"two seconds old", stamp, stamp, 2, false},
        {"three seconds old", stamp, stamp, 3, true},
        {"long unchanged", stamp, stamp, 86'400, true},
        {"dated in the future", stamp, stamp, -10, false},
    };
    for (const Row& row : rows) {
        const Date now = modified.addingSeconds(row.secondsSinceModified);
        EXPECT_EQ(row.current.isSettled(row.previous, now, 3.0), row.settled) << row.what;
    }
}

// Carries several well-known headers on purpose: a table row below shows that From alone, next to
// a header of unknown meaning, is not enough to make text an email.
QByteArray message()
{
    return QByteArray("From: Corner Cafe <receipts@cornercafe.example>\r\n"
                      "To: me@example.com\r\n"
                      "Subject: Your receipt\r\n"
                      "Date: Tue, 5 Mar 2024 09:15:00 +0100\r\n"
                      "MIME-Version: 1.0\r\n"
                      "Content-Type: text/plain; charset=utf-8\r\n"
                      "\r\n"
                      "Total 12.50\r\n");
}

TEST(FolderIntake, classifiesByContent)
{
    struct Row {
        const char* what;
        QByteArray bytes;
        const char* kind;
    };
    // Rows with zero bytes state their length, as a plain literal would end at the first zero: the
    // PNG row counts 8 signature bytes, 4 of length and 4 of IHDR, making 16. The HEIC literal is
    // split after \x18 because the f of ftyp is a hexadecimal digit and would be read into the
    // escape. The JPEG row holds a PDF header too and must remain a photo.
    const Row rows[] = {
        {"png", QByteArray("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16), "photo"},
        {"jpeg", QByteArray("\xFF\xD8\xFF\xE0 %PDF-1.4"), "photo"},
        {"tiff", QByteArray("MM\0\x2A\0\0\0\x08", 8), "photo"},
        {"gif", QByteArray("GIF89a"), "photo"},
        {"heic",
         QByteArray("\0\0\0\x18"
                    "ftypmif1",
                    12),
         "photo"},
        {"pdf after junk", QByteArray("junk\n%PDF-1.7\n"), "pdf"},
        {"message", message(), "email"},
        {"message with one known header", QByteArray("From: a@example.com\nX-Note: hi\n\nbody\n"), "none"},
        {"text", QByteArray("Coffee 3.50\nTotal 3.50\n"), "none"},
        {"empty", QByteArray(), "none"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(describe(FolderIntake::classify(row.bytes, 1024)), QString::fromLatin1(row.kind))
            << row.what;
}

TEST(FolderIntake, classifiesUpToTheLimitInclusive)
{
    // Given exactly 100 MiB of PDF, and one byte more
    constexpr qint64 limit = 104'857'600;
    // Filled with spaces so that the header written next is the only signature. Its nine bytes
    // replace nine, which keeps the size exactly at the limit.
    QByteArray bytes(limit, ' ');
    bytes.replace(0, 9, "%PDF-1.7\n");

    EXPECT_EQ(describe(FolderIntake::classify(bytes, limit)), QStringLiteral("pdf"));
    // Only the size changes here, by one byte, so the refusal that follows can come from nothing
    // but the limit.
    bytes.append(' ');
    EXPECT_EQ(describe(FolderIntake::classify(bytes, limit)), QStringLiteral("none"));
    // The limit is the caller's: a small one refuses a small message.
    EXPECT_EQ(describe(FolderIntake::classify(message(), message().size() - 1)), QStringLiteral("none"));
}

TEST(FolderIntake, classifiesRealFiles)
{
    const auto& corpus = qb::capturetest::FileCorpus::shared();
    ASSERT_TRUE(corpus.problems.isEmpty()) << corpus.problems.join(u'\n').toStdString();
    const QStringList wanted{QStringLiteral("/photo.png"),
                             QStringLiteral("/photo.jpg"),
                             QStringLiteral("/pages.tiff"),
                             QStringLiteral("/animated.gif"),
                             QStringLiteral("/turned.pdf"),
                             QStringLiteral("/test_email/data/msg_01.txt"),
                             QStringLiteral("/picture.bmp"),
                             QStringLiteral("/notes.txt"),
                             QStringLiteral("/imghdrdata/python.xbm")};
    QStringList found;
    // The wanted endings form the outer loop, so the result follows their order and not that of
    // the corpus. Only the first matching path is used. An ending that matches no file adds no
    // line, and the comparison of the joined text then fails.
    for (const QString& ending : wanted) {
        for (const QString& path : corpus.files) {
            if (path.endsWith(ending)) {
                found << ending + u' ' +
                             describe(FolderIntake::classify(qb::capturetest::readAll(path), 104'857'600));
                break;
            }
        }
    }
    EXPECT_EQ(found.join(u'\n'), QStringLiteral("/photo.png photo\n"
                                                "/photo.jpg photo\n"
                                                "/pages.tiff photo\n"
                                                "/animated.gif photo\n"
                                                "/turned.pdf pdf\n"
                                                "/test_email/data/msg_01.txt email\n"
                                                "/picture.bmp none\n"
                                                "/notes.txt none\n"
                                                "/imghdrdata/python.xbm none"));
}

// Lays out a small tree in a temporary directory, which is removed with the fixture. Receipts and
// Receipts2 differ by one trailing character, to catch a comparison of paths as plain text.
class FolderIntakeFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // half-built tree.
        ASSERT_TRUE(root_.isValid());
        for (const char* folder : {"Users/a/Documents/Receipts", "Users/a/Receipts", "Users/a/Receipts2"})
            ASSERT_TRUE(QDir(root_.path()).mkpath(QString::fromLatin1(folder)));
        // QFile::link takes the target first and the name of the new link second.
        ASSERT_TRUE(QFile::link(path("Users/a/Receipts"), path("link")));
        ASSERT_TRUE(QFile::link(path("link"), path("linkToLink")));
        // A relative target is resolved from the folder that holds the link, here Users, so this
        // leads to Users/a/Documents.
        ASSERT_TRUE(QFile::link(QStringLiteral("a/Documents"), path("Users/relative")));
    }

    QString path(const char* relative) const { return root_.filePath(QString::fromLatin1(relative)); }

    QTemporaryDir root_;
};

TEST_F(FolderIntakeFolders, overlapWhenOneLiesInsideTheOtherOrBothAreTheSame)
{
    struct Row {
        QString a;
        QString b;
        bool overlap;
    };
    // Paths are compared by whole components after links, dots and trailing slashes are resolved.
    // For example, "Users/relative/Receipts" leads to Users/a/Documents/Receipts and so lies
    // inside Users/a/Documents. A path need not exist: in "link/Later" the link is followed and
    // the missing rest is kept, which puts it inside Users/a/Receipts. A relative path counts from
    // the current directory.
    const Row rows[] = {
        {QStringLiteral("/Users/a/Documents"), QStringLiteral("/Users/a/Documents/Receipts"), true},
        // Names that differ in letter case are other folders.
        {QStringLiteral("/Users/a/Documents"), QStringLiteral("/users/A/documents/Receipts"), false},
        {QStringLiteral("/Users/a/Receipts"), QStringLiteral("/Users/a/Receipts2"), false},
        {path("Users/a/Documents"), path("Users/a/Documents/Receipts"), true},
        {path("Users/a/Documents"), path("users/A/documents/Receipts"), false},
        {path("Users/a/Receipts"), path("Users/a/Receipts2"), false},
        {path("Users/a/Receipts"), path("Users/a/Receipts"), true},
        {path("Users/a/Receipts"), path("Users/a/Documents/Receipts"), false},
        {path("link"), path("Users/a/Receipts"), true},
        {path("linkToLink"), path("Users/a/Receipts"), true},
        {path("link/Later"), path("Users/a/Receipts"), true},
        {path("link"), path("Users/a/Receipts2"), false},
        {path("Users/relative/Receipts"), path("Users/a/Documents"), true},
        {path("Users/a/Documents/../Receipts/"), path("Users/a/Receipts"), true},
        {path("Users/a/./Receipts2"), path("Users/a/Receipts"), false},
        {QStringLiteral("/"), path("Users"), true},
        {QStringLiteral("."), QDir::currentPath(), true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FolderIntake::foldersOverlap(row.a, row.b), row.overlap)
            << row.a.toStdString() << " / " << row.b.toStdString();
        // The answer must not depend on the order of the two folders, so each row is asked both
        // ways.
        EXPECT_EQ(FolderIntake::foldersOverlap(row.b, row.a), row.overlap)
            << row.b.toStdString() << " / " << row.a.toStdString();
    }
}

TEST_F(FolderIntakeFolders, namesAreComparedAsTheirFileSystemComparesThem)
{
    // Here letter case tells folders apart: two folders "Scans" and "scans"
    // side by side, and a name in other letters that does not exist.
    ASSERT_TRUE(QDir(root_.path()).mkpath(QStringLiteral("Users/a/Scans")));
    ASSERT_TRUE(QDir(root_.path()).mkpath(QStringLiteral("Users/a/scans")));
    EXPECT_FALSE(FolderIntake::foldersOverlap(path("Users/a/Scans"), path("Users/a/scans")));
    // RECEIPTS does not exist, so there is no second entry to find; the different spelling must
    // still not be taken for Receipts.
    EXPECT_FALSE(FolderIntake::foldersOverlap(path("Users/a/Receipts"), path("Users/a/RECEIPTS/2024")));
    EXPECT_FALSE(
        FolderIntake::sameEntryOnDisk(path("Users/a"), QStringLiteral("Scans"), QStringLiteral("scans")));
    EXPECT_TRUE(
        FolderIntake::sameEntryOnDisk(path("Users/a"), QStringLiteral("Scans"), QStringLiteral("Scans")));

    // A stick formatted FAT under "Volume", where every spelling of a name
    // is the one entry: its folders overlap whatever their letter case.
    ASSERT_TRUE(QDir(root_.path()).mkpath(QStringLiteral("Volume/Scans")));
    const QString volume = QFileInfo(path("Volume")).canonicalFilePath();
    // Answers for the folder alone and ignores both names. The row with Scans and Scans2 still
    // expects no overlap, so foldersOverlap may not take a yes from here as enough for names that
    // differ in more than letter case. The added slash keeps a sibling such as "Volume2" from
    // counting as part of the volume.
    const FolderIntake::SameEntry fat = [volume](const QString& folder, const QString&, const QString&) {
        return folder == volume || folder.startsWith(volume + u'/');
    };
    struct Row {
        const char* a;
        const char* b;
        bool overlap;
    };
    // Each component is judged by the folder that holds it. Below Volume, "Scans" and "SCANS" are
    // one entry, so SCANS/2024 lies inside Scans. "Volume" and "VOLUME" are held by the temporary
    // root, where case counts, so that pair is already apart at its first differing component.
    const Row rows[] = {
        {"Volume/Scans", "Volume/scans", true},       {"Volume/Scans", "Volume/SCANS/2024", true},
        {"Volume/Scans/Paid", "VOLUME/Scans", false}, // "Volume" itself lies on the case-sensitive disk
        {"Volume/Scans", "Volume/Scans2", false},     {"Users/a/Scans", "Users/a/scans", false},
    };
    for (const Row& row : rows) {
        const QString a = path(row.a);
        const QString b = path(row.b);
        EXPECT_EQ(FolderIntake::foldersOverlap(a, b, fat), row.overlap) << row.a << " / " << row.b;
        EXPECT_EQ(FolderIntake::foldersOverlap(b, a, fat), row.overlap) << row.b << " / " << row.a;
    }
}

// Taken as the watched folder tests it: anything at all at the name, a
// dangling link or a folder included, never following a link.
bool occupied(const QString& folder, const QString& name)
{
    struct stat info {};
    // Only success matters and the details are not read. lstat looks at the link itself, so a
    // dangling link counts as occupied, where stat would report that nothing is there.
    return ::lstat(QFile::encodeName(folder + u'/' + name).constData(), &info) == 0;
}

TEST(FolderIntake, uniqueNamesNumberBeforeTheLastExtension)
{
    struct Row {
        QString wanted;
        QStringList taken;
        QString expected;
    };
    // Numbers start at 2 and the lowest free one wins, so with (3) taken and (2) free the answer
    // is (2). Only the last extension is kept behind the number, as in "archive.tar (2).gz". A
    // leading dot, as in ".profile", or a dot at the very end starts no extension, and the number
    // then goes last.
    const Row rows[] = {
        {QStringLiteral("receipt.pdf"), {}, QStringLiteral("receipt.pdf")},
        {QStringLiteral("receipt.pdf"), {QStringLiteral("receipt.pdf")}, QStringLiteral("receipt (2).pdf")},
        {QStringLiteral("receipt.pdf"),
         {QStringLiteral("receipt.pdf"), QStringLiteral("receipt (2).pdf")},
         QStringLiteral("receipt (3).pdf")},
        {QStringLiteral("receipt.pdf"),
         {QStringLiteral("receipt.pdf"), QStringLiteral("receipt (3).pdf")},
         QStringLiteral("receipt (2).pdf")},
        {QStringLiteral("notes"), {QStringLiteral("notes")}, QStringLiteral("notes (2)")},
        {QStringLiteral("archive.tar.gz"),
         {QStringLiteral("archive.tar.gz")},
         QStringLiteral("archive.tar (2).gz")},
        {QStringLiteral("Σύνολο.PDF"), {QStringLiteral("Σύνολο.PDF")}, QStringLiteral("Σύνολο (2).PDF")},
        {QStringLiteral(".profile"), {QStringLiteral(".profile")}, QStringLiteral(".profile (2)")},
        {QStringLiteral("scan."), {QStringLiteral("scan.")}, QStringLiteral("scan. (2)")},
    };
    for (const Row& row : rows) {
        QStringList asked;
        // Keeps the sequence of questions as well as answering them, so that the checks below can
        // follow the search itself.
        const QString name = FolderIntake::uniqueFileName(row.wanted, [&](const QString& candidate) {
            asked << candidate;
            return row.taken.contains(candidate);
        });
        EXPECT_EQ(name, row.expected);
        // Asked about the wanted name first, then about numbered ones in
        // order, each taken but the answer.
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_EQ(asked.front(), row.wanted);
        // The last name asked about is the answer, which shows that the search stops at the first
        // free name and never returns one it did not ask about.
        EXPECT_EQ(asked.back(), row.expected);
        for (qsizetype i = 0; i + 1 < asked.size(); ++i)
            EXPECT_TRUE(row.taken.contains(asked[i])) << asked[i].toStdString();
    }
}

TEST(FolderIntake, uniqueNamesStayWithin255BytesOfUtf8)
{
    struct Row {
        const char* what;
        QString wanted;
        QString expectedEnding;
    };
    // Adding " (2)" costs four bytes, so each name has to be shortened. The first is 251 + 4 = 255
    // bytes and must lose four letters. The Greek one is 125 × 2 + 4 = 254 and would grow to 258,
    // so at least two letters go. In the accents row e and its combining mark take three bytes and
    // must be dropped together. An extension of 253 letters is not kept as one: the number follows
    // at the end.
    const Row rows[] = {
        {"ascii", QString(251, u'a') + QStringLiteral(".pdf"), QStringLiteral("a (2).pdf")},
        {"greek", QString(125, u'λ') + QStringLiteral(".pdf"), QStringLiteral("λ (2).pdf")},
        {"accents", QString(83, u'e').replace(u'e', QStringLiteral("e\u0301")) + QStringLiteral(".jpeg"),
         QStringLiteral("e\u0301 (2).jpeg")},
        {"long extension", QStringLiteral("a.") + QString(253, u'x'), QStringLiteral("x (2)")},
    };
    for (const Row& row : rows) {
        // Checks the table itself: a wanted name has to be valid before numbering for the row to
        // mean anything.
        ASSERT_LE(row.wanted.toUtf8().size(), 255) << row.what;
        const QString name = FolderIntake::uniqueFileName(
            row.wanted, [&](const QString& candidate) { return candidate == row.wanted; });
        EXPECT_LE(name.toUtf8().size(), 255) << row.what;
        EXPECT_TRUE(name.endsWith(row.expectedEnding)) << row.what << ": " << name.toStdString();
        // Text cut in the middle of a surrogate pair would not survive the trip through UTF-8
        // unchanged.
        EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name) << row.what;
    }
}

TEST(FolderIntake, uniqueNameInARealFolderIsFreeForAnExclusiveCreate)
{
    // Given an "Imported" folder that holds scan.pdf, a dangling link named
    // scan (2).pdf and a folder named scan (3).pdf
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString imported = root.filePath(FolderIntake::importedLabel.toString());
    ASSERT_TRUE(QDir().mkpath(imported));
    QFile existing(imported + QStringLiteral("/scan.pdf"));
    // NewOnly creates the file and fails if the name exists, so a leftover could not pass
    // unnoticed.
    ASSERT_TRUE(existing.open(QIODevice::NewOnly));
    existing.close();
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("elsewhere.pdf")),
                            imported + QStringLiteral("/scan (2).pdf")));
    ASSERT_TRUE(QDir(imported).mkdir(QStringLiteral("scan (3).pdf")));
    // Looks at the disk anew on each call, so the file created further down counts as taken when a
    // name is asked for again.
    const auto taken = [&](const QString& name) { return occupied(imported, name); };

    // When a name is picked for another scan.pdf and the file is made there
    const QString name = FolderIntake::uniqueFileName(QStringLiteral("scan.pdf"), taken);
    QFile created(imported + u'/' + name);
    // An exclusive create also fails on a dangling link instead of making the link's target, so it
    // agrees with occupied about what is free.
    const bool made = created.open(QIODevice::NewOnly);

    // Then it is the next free number, the create succeeds, and the link's
    // target was not made through the link
    EXPECT_EQ(name, QStringLiteral("scan (4).pdf"));
    EXPECT_TRUE(made) << created.errorString().toStdString();
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("elsewhere.pdf"))));
    // The file just created holds number 4, which moves the next answer on to 5.
    EXPECT_EQ(FolderIntake::uniqueFileName(QStringLiteral("scan.pdf"), taken),
              QStringLiteral("scan (5).pdf"));
    EXPECT_EQ(FolderIntake::uniqueFileName(QStringLiteral("other.pdf"), taken), QStringLiteral("other.pdf"));
}

// --- Moving into a subfolder ------------------------------------------------

using qb::testsupport::contentsOf;
using qb::testsupport::writeNewFile;

// The temporary root plays the watched folder and the subfolder lies directly in it. The subfolder
// is not made here, because creating it is part of what a move does.
class FolderIntakeMove : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root_.isValid()); }

    QString watched(const QString& name) const { return root_.filePath(name); }
    // Without a name this gives the subfolder itself, with one the path of a file in it.
    QString imported(const QString& name = {}) const
    {
        const QString folder = root_.filePath(FolderIntake::importedLabel.toString());
        return name.isEmpty() ? folder : folder + u'/' + name;
    }
    // Folds both outcomes into one string, the new path or "failed: " with the error's
    // description, so a test can compare either in a single line. By default looksTaken is an
    // empty function, which moveIntoSubfolder has to accept.
    QString move(const QString& name, const std::function<bool(const QString&)>& looksTaken = {}) const
    {
        const auto moved = FolderIntake::moveIntoSubfolder(watched(name), imported(), looksTaken);
        return moved.ok() ? *moved : QStringLiteral("failed: ") + moved.error().description();
    }

    QTemporaryDir root_;
};

TEST_F(FolderIntakeMove, keepsTheNameInANewSubfolderAndNumbersATakenOne)
{
    writeNewFile(watched(QStringLiteral("scan.pdf")), "first");
    EXPECT_EQ(move(QStringLiteral("scan.pdf")), imported(QStringLiteral("scan.pdf")));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(imported()).constData(), &info), 0);
    // The new subfolder is open to its owner only. The mask 07777 takes in the special bits too,
    // so none of them may be set either.
    EXPECT_EQ(info.st_mode & 07777, mode_t(0700));

    // The first move freed this name in the watched folder, so a second file can arrive under it
    // and meet the first one in the subfolder.
    writeNewFile(watched(QStringLiteral("scan.pdf")), "second");
    EXPECT_EQ(move(QStringLiteral("scan.pdf")), imported(QStringLiteral("scan (2).pdf")));
    EXPECT_FALSE(QFile::exists(watched(QStringLiteral("scan.pdf"))));
    EXPECT_EQ(contentsOf(imported(QStringLiteral("scan.pdf"))), QByteArray("first"));
    EXPECT_EQ(contentsOf(imported(QStringLiteral("scan (2).pdf"))), QByteArray("second"));
}

TEST_F(FolderIntakeMove, aNameTakenAfterTheTestIsNeverReplaced)
{
    // Given names that another process took after they were looked at (the
    // test sees them free, the move does not), one of them a dangling link,
    ASSERT_TRUE(QDir().mkpath(imported()));
    writeNewFile(imported(QStringLiteral("scan.pdf")), "someone else's");
    ASSERT_TRUE(
        QFile::link(watched(QStringLiteral("elsewhere.pdf")), imported(QStringLiteral("scan (2).pdf"))));
    writeNewFile(watched(QStringLiteral("scan.pdf")), "ours");
    QStringList asked;
    // Claims that each name is free, which leaves the move itself to discover the taken ones.
    // Unlike the predicate of uniqueFileName it is given a path, so the file name is cut out
    // before it is recorded.
    const auto looksFree = [&](const QString& path) {
        asked << QFileInfo(path).fileName();
        return false;
    };

    // the file goes to the next name the move itself finds free,
    EXPECT_EQ(move(QStringLiteral("scan.pdf"), looksFree), imported(QStringLiteral("scan (3).pdf")));
    // After a refused move the search goes on to the next number and does not ask about the same
    // name again.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("scan.pdf"), QStringLiteral("scan (2).pdf"),
                                  QStringLiteral("scan (3).pdf")}));
    // and what was there is as it was.
    EXPECT_EQ(contentsOf(imported(QStringLiteral("scan.pdf"))), QByteArray("someone else's"));
    // The link is still a link and its target was not made, so nothing was written over it or
    // through it.
    EXPECT_TRUE(QFileInfo(imported(QStringLiteral("scan (2).pdf"))).isSymLink());
    EXPECT_FALSE(QFile::exists(watched(QStringLiteral("elsewhere.pdf"))));
    EXPECT_EQ(contentsOf(imported(QStringLiteral("scan (3).pdf"))), QByteArray("ours"));
}

TEST_F(FolderIntakeMove, failuresNameTheStepAndLeaveTheFileWhereItWas)
{
    // A file where the subfolder goes.
    writeNewFile(imported(), "not a folder");
    writeNewFile(watched(QStringLiteral("scan.pdf")), "ours");
    // The text names the step, the path and the system's reason. The step that failed is making
    // the folder, so the file has not been touched yet.
    EXPECT_EQ(move(QStringLiteral("scan.pdf")),
              QStringLiteral("failed: create folder \"%1\": Not a directory").arg(imported()));
    EXPECT_EQ(contentsOf(watched(QStringLiteral("scan.pdf"))), QByteArray("ours"));

    // A file that has gone.
    ASSERT_TRUE(QFile::remove(imported()));
    EXPECT_EQ(move(QStringLiteral("gone.pdf")),
              QStringLiteral("failed: move \"%1\": No such file or directory")
                  .arg(watched(QStringLiteral("gone.pdf"))));
    // The failed move leaves no placeholder behind under the name it had chosen.
    EXPECT_TRUE(QDir(imported()).isEmpty());
}

} // namespace
