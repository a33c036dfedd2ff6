/*
 * Checks SHA-256 hashing of memory and of files against fixed digests and against the sha256sum
 * tool. The inputs are random files around the chunk size and the real files of the shared corpus.
 * One test starts this same program again with a libcrypto that offers no SHA-256, to see that the
 * digests do not change. The parameterized tests at the end make paths that cannot be hashed and
 * compare the error's operation, path and system message with what is expected.
 */
#include "QBCapture/Attachments/FileHashing.h"

#include "FileCorpus.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using qb::capture::FileHashing::sha256Hex;
using qb::capture::FileHashing::sha256OfFile;

// What hashing no bytes at all must give, whether they come from memory or from a file.
const QString emptyDigest =
    QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

// What sha256sum says of each file, in order.
QStringList sha256sum(const QStringList& paths)
{
    QByteArray output;
    // The "--" ends the options, so a path that starts with a dash is still taken as a file. On
    // failure the list comes back empty, which is why callers compare its size with theirs before
    // they index it.
    if (!qb::capturetest::runTool(QStringLiteral("sha256sum"), QStringList{QStringLiteral("--")} + paths,
                                  &output))
        return {};
    QStringList digests;
    for (const QByteArray& line : output.split('\n')) {
        // A line holds the digest, a separator and the file name; the digest is the first 64
        // characters, two for each of 32 bytes. The output ends in a newline, so the last piece of
        // the split is empty and is left out.
        if (!line.isEmpty())
            digests << QString::fromLatin1(line.left(64));
    }
    return digests;
}

// The same seed gives the same bytes in every run, so a failure can be repeated. The buffer may
// start uninitialized because the loop sets every byte, with values from 0 to 255.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// Refuses to replace an existing file. The QFile is closed as the function returns, so buffered
// bytes are handed to the system before the caller hashes the path. Empty input succeeds, as 0
// bytes written equals its size.
bool writeNew(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::NewOnly) && file.write(bytes) == bytes.size();
}

TEST(FileHashing, knownDigestsInLowerCaseHex)
{
    EXPECT_EQ(sha256Hex(QByteArray()), emptyDigest);
    EXPECT_EQ(sha256Hex(QByteArray("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // Digest bytes below 0x10 keep their leading zero.
    EXPECT_EQ(sha256Hex(QByteArray("hello world")),
              QStringLiteral("b94d27b9934d3e08a52e52d7da7dabfac484efe37a5380ee9088f7ace2efcde9"));
}

// Covers a file whose very first read already meets the end.
TEST(FileHashing, emptyFileHashesLikeEmptyInput)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(writeNew(path, {}));

    const auto digest = sha256OfFile(path);
    ASSERT_TRUE(digest.ok()) << digest.error().description().toStdString();
    EXPECT_EQ(*digest, emptyDigest);
}

TEST(FileHashing, filesAroundChunkBoundariesAgreeWithSha256sumAndInMemoryHash)
{
    // Given files just below, at and above one and several 1 MiB chunks
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    constexpr qsizetype mebibyte = 1024 * 1024;
    // In bytes: 1, 1048575, 1048576, 1048577, 3145728 and 3145745. An exact multiple ends with no
    // partial chunk, while the last size leaves 17 bytes after three full ones.
    const std::array<qsizetype, 6> sizes{
        1, mebibyte - 1, mebibyte, mebibyte + 1, 3 * mebibyte, 3 * mebibyte + 17};
    QStringList paths;
    QList<QByteArray> contents;
    for (qsizetype size : sizes) {
        // The size doubles as the seed, so the files differ in content from their first bytes on,
        // not just in length.
        contents << randomBytes(size, static_cast<quint32>(size));
        paths << folder.filePath(QStringLiteral("file-%1").arg(size));
        ASSERT_TRUE(writeNew(paths.back(), contents.back()));
    }

    // When each is hashed from disk, from memory and by sha256sum
    const QStringList expected = sha256sum(paths);
    // Stops here if sha256sum failed or gave too few lines; the loop below indexes both lists
    // together.
    ASSERT_EQ(expected.size(), paths.size());

    // Then all three agree
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const auto digest = sha256OfFile(paths[i]);
        ASSERT_TRUE(digest.ok()) << digest.error().description().toStdString();
        EXPECT_EQ(*digest, expected[i]) << paths[i].toStdString();
        EXPECT_EQ(sha256Hex(contents[i]), expected[i]) << paths[i].toStdString();
    }
}

TEST(FileHashing, realFilesAgreeWithSha256sum)
{
    const auto& corpus = qb::capturetest::FileCorpus::shared();
    // A sample that could not be made fails the test, so a thin corpus cannot pass for a full one.
    ASSERT_TRUE(corpus.problems.isEmpty()) << corpus.problems.join(u'\n').toStdString();
    const QStringList expected = sha256sum(corpus.files);
    ASSERT_EQ(expected.size(), corpus.files.size());

    for (qsizetype i = 0; i < corpus.files.size(); ++i) {
        const auto digest = sha256OfFile(corpus.files[i]);
        ASSERT_TRUE(digest.ok()) << digest.error().description().toStdString();
        EXPECT_EQ(*digest, expected[i]) << corpus.files[i].toStdString();
        EXPECT_EQ(sha256Hex(qb::capturetest::readAll(corpus.files[i])), expected[i])
            << corpus.files[i].toStdString();
    }
}

// Set in the child process of the test below, whose libcrypto is configured
// with no provider that has SHA-256.
constexpr const char* libcryptoWithoutSha256 = "QB_TEST_LIBCRYPTO_WITHOUT_SHA256";

// Plays two parts, told apart by an environment variable: the parent starts the child, and the
// child checks only that its libcrypto is as intended. A new process is needed because libcrypto
// reads its configuration when it is first initialized.
TEST(FileHashing, digestsStayTheSameWhereLibcryptoHasNoSha256)
{
    if (qEnvironmentVariableIsSet(libcryptoWithoutSha256)) {
        // In the child: libcrypto indeed has no SHA-256 to give; the tests
        // run beside this one check the digests.
        EVP_MD* digest = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        EXPECT_EQ(digest, nullptr);
        // Takes a null pointer too, so the expected case needs no check of its own.
        EVP_MD_free(digest);
        return;
    }
    // Given a libcrypto configuration that loads the null provider alone,
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString configuration = folder.filePath(QStringLiteral("openssl.cnf"));
    // Activating any provider in the configuration keeps libcrypto from loading its default one,
    // and the null provider has no algorithms.
    ASSERT_TRUE(writeNew(configuration, "openssl_conf = init\n"
                                        "[init]\nproviders = providers\n"
                                        "[providers]\nnull = null\n"
                                        "[null]\nactivate = 1\n"));

    // when the digest tests run again under it,
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OPENSSL_CONF"), configuration);
    // Makes the child take the branch above; without it the child would start a child of its own,
    // and so on.
    environment.insert(QString::fromLatin1(libcryptoWithoutSha256), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The running test program itself, wherever it was built. The filter names two digest tests
    // and this one.
    child.start(QStringLiteral("/proc/self/exe"),
                {QStringLiteral("--gtest_filter=FileHashing.knownDigestsInLowerCaseHex:"
                                "FileHashing.filesAroundChunkBoundariesAgreeWithSha256sumAndInMemoryHash:"
                                "FileHashing.digestsStayTheSameWhereLibcryptoHasNoSha256")});
    ASSERT_TRUE(child.waitForFinished(120000));

    // then they pass: the digests come from Qt, the same.
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The count matters because GoogleTest also exits with 0 when a filter matches fewer tests, as
    // it would after one of them was renamed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 3 tests.")) << output.toStdString();
}

TEST(FileHashing, followsALinkToAFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("target.pdf"));
    const QString link = folder.filePath(QStringLiteral("link.pdf"));
    ASSERT_TRUE(writeNew(target, QByteArray("%PDF-1.7 abc")));
    // QFile::link makes a symbolic link here, so the digest must be that of the target's bytes.
    ASSERT_TRUE(QFile::link(target, link));

    const auto digest = sha256OfFile(link);
    ASSERT_TRUE(digest.ok()) << digest.error().description().toStdString();
    EXPECT_EQ(*digest, sha256Hex(QByteArray("%PDF-1.7 abc")));
}

// One path that cannot be hashed, with the error it must give. `make` is a plain function pointer,
// so the lambdas below can capture nothing and get the folder as an argument.
struct FailureCase {
    const char* name;
    // Makes the thing to hash in `folder` and gives its path.
    QString (*make)(const QString& folder);
    // The step that must be named as failing, and below it the errno value whose system text must
    // be reported.
    const char* operation;
    int error;
};

// GoogleTest finds this by name when it prints a parameter; without it a failure would show the
// struct's raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class FileHashingFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FileHashingFailure, passesOnTheFileSystemsError)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const FailureCase& c = GetParam();
    const QString path = c.make(folder.path());
    // An empty path means the case could not be set up, which must not be mistaken for the failure
    // under test.
    ASSERT_FALSE(path.isEmpty());

    const auto digest = sha256OfFile(path);

    ASSERT_FALSE(digest.ok());
    // The path is the one asked for: for a dangling link, the link's own and not that of its lost
    // target.
    const qb::core::FileSystemError expected{QString::fromLatin1(c.operation), path,
                                             QString::fromLocal8Bit(std::strerror(c.error))};
    EXPECT_EQ(digest.error().description(), expected.description());
}

// On Linux a plain read-only open of a folder succeeds and EISDIR comes with the first read;
// expecting it from "open" asks that the kind of file be checked at that step. The last lambda
// names each test after its case, so case names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    FileHashingFailures, FileHashingFailure,
    ::testing::Values(
        FailureCase{"missing", [](const QString& folder) { return folder + QStringLiteral("/missing.pdf"); },
                    "open", ENOENT},
        FailureCase{"danglingLink",
                    [](const QString& folder) {
                        // A link can be made although its target does not exist; opening it then
                        // gives ENOENT, as for a missing file.
                        const QString link = folder + QStringLiteral("/dangling.pdf");
                        return QFile::link(folder + QStringLiteral("/gone.pdf"), link) ? link : QString();
                    },
                    "open", ENOENT},
        FailureCase{"folder", [](const QString& folder) { return folder; }, "open", EISDIR},
        // A pipe nobody writes to would block a plain open; it is turned away.
        FailureCase{"pipe",
                    [](const QString& folder) {
                        const QString pipe = folder + QStringLiteral("/pipe");
                        return ::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0 ? pipe : QString();
                    },
                    "open", EINVAL},
        // A regular file of the kernel's whose first page cannot be read.
        FailureCase{"unreadable", [](const QString&) { return QStringLiteral("/proc/self/mem"); }, "read",
                    EIO}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

} // namespace
