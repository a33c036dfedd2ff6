// Our recognition against the plain `tesseract FILE - --psm 6` command on
// freshly generated receipt scans, class by class (language x condition).
// Ours must read at least the command's share of the printed words in every
// class, and no scan may lose more than a few printed rows to our settings.

#include "CoreApplication.h"
#include "ParamNames.h"
#include "ScanMeasurement.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <unistd.h>

namespace {

using namespace qb::tools::scans;

constexpr int scansPerClass = 3;
constexpr int seed = 7;
// Our share of transcript words may fall this far below the command's.
constexpr double recallMargin = 0.0;
// A scan may find this many of its printed rows fewer than the command.
constexpr int rowSlack = 3;

// Writes the scans of `className` into `folder` with the generator; an
// error message, or empty.
QString generate(const QString& folder, const QString& className)
{
    const QString script = QStringLiteral(QB_SOURCE_DIR "/tests/Support/make-receipt-scans.py");
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"),
                  {script, folder, QStringLiteral("--per-class"), QString::number(scansPerClass),
                   QStringLiteral("--seed"), QString::number(seed), QStringLiteral("--classes"), className});
    if (!process.waitForStarted(30000))
        return QStringLiteral("/usr/bin/python3 could not be started: %1 (deps/debian.txt lists python3 and "
                              "python3-pil)")
            .arg(process.errorString());
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QStringLiteral("the scan generator failed: %1")
            .arg(QString::fromUtf8(process.readAllStandardError()));
    return {};
}

class ScanRecognition : public testing::TestWithParam<const char*> {};

TEST_P(ScanRecognition, readsAsManyWordsAndRowsAsTheCommand)
{
    qb::testsupport::coreApplication();
    const QString className = QString::fromUtf8(GetParam());
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString generated = generate(folder.path(), className);
    ASSERT_TRUE(generated.isEmpty()) << generated.toStdString();
    const auto scans = loadScans(folder.path(), className);
    ASSERT_TRUE(scans.ok()) << scans.error().toStdString();
    ASSERT_EQ(scans->size(), scansPerClass);

    Options options;
    // A reading this slow is a fault in itself; fail rather than wait. The
    // sanitized build runs our image preparation several times slower.
#if defined(__SANITIZE_ADDRESS__)
    options.timeout = std::chrono::seconds(60);
#else
    options.timeout = std::chrono::seconds(20);
#endif
    const QList<ScanResult> results = measure(*scans, options);
    for (const ScanResult& result : results) {
        const std::string name = result.scan.imagePath.toStdString();
        ASSERT_TRUE(result.ours.error.isEmpty()) << result.ours.error.toStdString();
        ASSERT_TRUE(result.command.error.isEmpty()) << result.command.error.toStdString();
        // The fixture itself: its transcript is what the rules read right.
        EXPECT_TRUE(result.transcriptFields.merchant) << name;
        EXPECT_TRUE(result.transcriptFields.date) << name;
        EXPECT_TRUE(result.transcriptFields.total) << name;
        EXPECT_GE(result.oursRowsFound + rowSlack, result.commandRowsFound)
            << name << ": ours\n"
            << result.ours.rows.join(u'\n').toStdString() << "\ncommand\n"
            << result.command.rows.join(u'\n').toStdString();
    }

    const QList<ClassSummary> summaries = summarize(results);
    ASSERT_EQ(summaries.size(), 1);
    const ClassSummary& summary = summaries.first();
    ASSERT_GT(summary.oursWords.words, 0);
    const double ours = share(summary.oursWords.exact, summary.oursWords.words);
    const double command = share(summary.commandWords.exact, summary.commandWords.words);
    EXPECT_GE(ours, command - recallMargin) << table(summaries).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Classes, ScanRecognition,
                         testing::Values("en-good", "en-poor", "en-photo", "el-good", "el-poor", "el-photo",
                                         "es-good", "es-poor", "es-photo", "fr-good", "fr-poor", "fr-photo"),
                         qb::testsupport::paramNames([](const char* name) {
                             return QString::fromUtf8(name);
                         }));

} // namespace

int main(int argc, char** argv)
{
    // Recognition on one thread, ours and the command's alike: with its
    // worker threads on a machine busy with other tests every reading crawls.
    // The threading library reads this when it loads, so set it and start
    // again once.
    if (!std::getenv("OMP_THREAD_LIMIT")) {
        setenv("OMP_THREAD_LIMIT", "1", 1);
        execv("/proc/self/exe", argv);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
