// Files named by outside data are read only when they are regular files: a
// link is not followed, and a pipe is turned away at once.

#include "Platform/Foundation/Files.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "WithinTime.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::foundation {
namespace {

using testsupport::withinTime;

// One row of the table. The test runs make first, then holds kindAt to kind and openForReading to
// error, so a new kind of file needs a row here and no new test body.
struct Case {
    const char* what;
    // Makes the thing at `path`, in the folder `folder`.
    std::function<void(const QString& folder, const QString& path)> make;
    files::Kind kind;
    int error; // of openForReading; 0 when it opens
};

// Returns void because ASSERT_TRUE leaves the function with a bare return. A failure therefore
// ends this helper but not its caller, which has to look at HasFatalFailure. The file is closed
// when the QFile goes out of scope, so the bytes are written out before the caller reads the path.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// GoogleTest picks this up by argument lookup and prints the row's name instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.what;
}

const Case cases[] = {
    {"regularFile", [](const QString&, const QString& path) { writeFile(path, "bytes"); },
     files::Kind::regular, 0},
    {"emptyFile", [](const QString&, const QString& path) { writeFile(path, {}); }, files::Kind::regular, 0},
    {"namedPipe",
     [](const QString&, const QString& path) {
         ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
     },
     files::Kind::other, EINVAL},
    {"linkToARegularFile",
     [](const QString& folder, const QString& path) {
         // The target exists and is regular, so ELOOP can only come from the link itself and not
         // from a dangling target.
         writeFile(folder + QStringLiteral("/target"), "bytes");
         ASSERT_TRUE(QFile::link(folder + QStringLiteral("/target"), path));
     },
     files::Kind::other, ELOOP},
    {"linkToAPipe",
     [](const QString& folder, const QString& path) {
         // Behind a link the pipe must give ELOOP and not the EINVAL of the bare pipe: the link is
         // refused before its target counts.
         ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe")).constData(), 0600), 0);
         ASSERT_TRUE(QFile::link(folder + QStringLiteral("/pipe"), path));
     },
     files::Kind::other, ELOOP},
    {"folder",
     [](const QString&, const QString& path) {
         // POSIX lets a folder be opened read-only, so EISDIR has to come from a check of the
         // kind, not from the open call alone.
         ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), 0700), 0);
     },
     files::Kind::other, EISDIR},
    {"nothing", [](const QString&, const QString&) {}, files::Kind::none, ENOENT},
    {"fileInPlaceOfAFolder",
     [](const QString& folder, const QString&) { writeFile(folder + QStringLiteral("/parent"), "bytes"); },
     files::Kind::none, ENOTDIR},
};

class RegularFiles : public testing::TestWithParam<Case> {};

TEST_P(RegularFiles, areTheOnlyFilesOpenedAndNothingWaits)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Case& c = GetParam();
    // The ENOTDIR row writes a plain file named "parent", and the path goes through it to "item".
    // With the usual path the lookup would end in ENOENT instead.
    const QString path = c.error == ENOTDIR ? dir.filePath(QStringLiteral("parent/item"))
                                            : dir.filePath(QStringLiteral("item"));
    c.make(dir.path(), path);
    // An ASSERT inside make only leaves the lambda, so without this check the test would go on
    // with a path that was never set up.
    if (testing::Test::HasFatalFailure())
        return;

    EXPECT_EQ(files::kindAt(path), c.kind);
    // errno is read in the same callable right after the call, before anything else can overwrite
    // it. On success it is set to 0, the value the table uses for "opens".
    const auto opened = withinTime([path] {
        const int fd = files::openForReading(path);
        return std::pair(fd, fd < 0 ? errno : 0);
    });
    ASSERT_TRUE(opened) << "opening waited";
    const auto [fd, error] = *opened;
    EXPECT_EQ(error, c.error) << std::strerror(error);
    if (fd < 0)
        return;
    // Blocking again, and reading the file's bytes.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    // The longest content in the table is 5 bytes, so one read into 16 bytes gets the whole file;
    // the empty file reads 0 bytes.
    char buffer[16];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    QFile expected(path);
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray(buffer, int(got)), expected.readAll());
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegularFiles, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.what);
                         });

TEST(RegularFilesOfTheSystem, aDeviceIsNoRegularFile)
{
    EXPECT_EQ(files::kindAt(QStringLiteral("/dev/null")), files::Kind::other);
    EXPECT_EQ(files::openForReading(QStringLiteral("/dev/null")), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST(ChosenFiles, areReadThroughLinksWhenRegularAndWithinTheLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("receipt.pdf"));
    // 15 bytes long, which is why a limit of 15 below reads it and 14 refuses it.
    writeFile(file, "%PDF-1.7 twelve");
    const QString link = dir.filePath(QStringLiteral("link.pdf"));
    ASSERT_TRUE(QFile::link(file, link));
    const QString pipe = dir.filePath(QStringLiteral("pipe.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString pipeLink = dir.filePath(QStringLiteral("pipe-link.pdf"));
    ASSERT_TRUE(QFile::link(pipe, pipeLink));

    EXPECT_EQ(files::readChosenAtMost(link, 100), QByteArray("%PDF-1.7 twelve"));
    EXPECT_EQ(files::readChosenAtMost(file, 15), QByteArray("%PDF-1.7 twelve")) << "exactly the limit";
    EXPECT_EQ(files::readChosenAtMost(link, 14), std::nullopt) << "one byte over";
    EXPECT_EQ(files::readAtMost(link, 100), std::nullopt) << "outside data never follows a link";
    // Refused at once: a pipe behind a link, a folder, nothing.
    for (const QString& path : {pipeLink, dir.path(), dir.filePath(QStringLiteral("gone.pdf"))}) {
        // Two optionals are nested: the outer one is empty when the call did not finish in time,
        // the inner one when the file was refused.
        const auto read = withinTime([path] { return files::readChosenAtMost(path, 100); });
        ASSERT_TRUE(read.has_value()) << "waited on " << path.toStdString();
        EXPECT_FALSE(read->has_value()) << path.toStdString();
    }
}

} // namespace
} // namespace qb::foundation
