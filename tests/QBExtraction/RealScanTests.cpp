// Our recognition followed by the receipt rules on a fixed sample of real
// receipt scans (data/receipt-scans: every sixth of a development set, with
// the true text and values of each). The counts of scans whose merchant,
// date and total the rules read right from our rows are held: a change of
// recognition that loses any of them fails here. The true text's own counts
// are checked too, so that a change of the rules or of the scoring shows
// as such rather than as a loss of recognition.

#include "CoreApplication.h"
#include "ScanMeasurement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <unistd.h>

namespace {

using namespace qb::tools::scans;

const QString sampleFolder = QStringLiteral(QB_TEST_DATA_DIR "/receipt-scans");

// What the rules read right from the true text of the sample.
constexpr FieldCounts trueTextCounts{.merchant = 11, .date = 21, .total = 20};
// What they read right from our recognition: raise these when recognition
// gets better, never lower them.
constexpr FieldCounts heldCounts{.merchant = 13, .date = 21, .total = 20};

std::string describe(const QList<ScanResult>& results)
{
    return (table(summarize(results)) + u'\n' + differencesTable(results)).toStdString();
}

TEST(RealScans, recognitionKeepsTheFieldsItReadsOnTheSample)
{
    qb::testsupport::coreApplication();
    // Given the sample with its true text and values
    const auto scans = loadReceiptSet(sampleFolder);
    ASSERT_TRUE(scans.ok()) << scans.error().toStdString();
    ASSERT_EQ(scans->size(), 21);

    // When each is read by our recognition and by the tesseract command
    Options options;
    options.jobs = 2;
    // A reading this slow is a fault in itself. The sanitized build runs our
    // image preparation several times slower.
#if defined(__SANITIZE_ADDRESS__)
    options.timeout = std::chrono::seconds(120);
#else
    options.timeout = std::chrono::seconds(30);
#endif
    const QList<ScanResult> results = measure(*scans, options);

    // Then every reading worked, the rules read from our rows at least the
    // held counts, and we read more of the printed words exactly than the
    // command
    FieldCounts truth;
    FieldCounts ours;
    for (const ScanResult& result : results) {
        ASSERT_TRUE(result.ours.error.isEmpty()) << result.ours.error.toStdString();
        ASSERT_TRUE(result.command.error.isEmpty()) << result.command.error.toStdString();
        truth.add(result.transcriptFields);
        ours.add(result.oursFields);
    }
    EXPECT_EQ(truth.merchant, trueTextCounts.merchant) << describe(results);
    EXPECT_EQ(truth.date, trueTextCounts.date) << describe(results);
    EXPECT_EQ(truth.total, trueTextCounts.total) << describe(results);
    EXPECT_GE(ours.merchant, heldCounts.merchant) << describe(results);
    EXPECT_GE(ours.date, heldCounts.date) << describe(results);
    EXPECT_GE(ours.total, heldCounts.total) << describe(results);

    const QList<ClassSummary> summaries = summarize(results);
    ASSERT_EQ(summaries.size(), 1);
    const ClassSummary& summary = summaries.first();
    EXPECT_GT(summary.oursWords.exact, summary.commandWords.exact) << describe(results);
}

TEST(RealScans, trueTextRowsFollowThePrintedRows)
{
    // Given a receipt whose label and amount are printed apart on one row
    const auto rows = receiptSetRows(sampleFolder + QStringLiteral("/box/030.csv"));
    ASSERT_TRUE(rows.ok()) << rows.error().toStdString();
    // Then they are one row, in reading order, the shop's name first
    ASSERT_FALSE(rows->isEmpty());
    EXPECT_EQ(rows->first(), QStringLiteral("UNIHAKKA INTERNATIONAL SDN BHD"));
    EXPECT_TRUE(rows->contains(QStringLiteral("CASH  $8.20"))) << rows->join(u'\n').toStdString();
}

struct PrintedCase {
    const char* printed;
    const char* date;
};

TEST(RealScans, printedDatesReadDayFirst)
{
    const PrintedCase cases[] = {
        {"25/12/2018", "2018-12-25"},
        {"05-02-18", "2018-02-05"},
        {"9/3/2018", "2018-03-09"},
        {"05 MAR 2018", "2018-03-05"},
        {"2018-03-23", "2018-03-23"},
        {"31/02/2018", ""},
        {"MARCH", ""},
    };
    for (const PrintedCase& c : cases)
        EXPECT_EQ(printedDate(QString::fromUtf8(c.printed)), QString::fromUtf8(c.date)) << c.printed;
}

TEST(RealScans, printedTotalsLoseTheirCurrencyAndGroups)
{
    const PrintedCase cases[] = {
        {"9.00", "9.00"}, {"RM 57.40", "57.40"}, {"$8.20", "8.20"}, {"1,007.50", "1007.50"}, {"RM", ""},
    };
    for (const PrintedCase& c : cases)
        EXPECT_EQ(printedTotal(QString::fromUtf8(c.printed)), QString::fromUtf8(c.date)) << c.printed;
}

} // namespace

int main(int argc, char** argv)
{
    // Recognition on one thread per reading, ours and the command's alike:
    // with its worker threads on a machine busy with other tests every
    // reading crawls. The threading library reads this when it loads, so
    // set it and start again once.
    if (!std::getenv("OMP_THREAD_LIMIT")) {
        setenv("OMP_THREAD_LIMIT", "1", 1);
        execv("/proc/self/exe", argv);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
