#include "Platform/TextRecognition/Rereading.h"

#include "Platform/TextRecognition/TopLines.h"
#include "ThreadCount.h"

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using qb::platform::recognition::AsideReading;
using qb::platform::recognition::holdsSumWord;
using qb::platform::recognition::kTopLinesReread;
using qb::platform::recognition::kUnreadableLineConfidence;
using qb::platform::recognition::LineSpan;
using qb::platform::recognition::mayHoldFields;
using qb::platform::recognition::PageEngines;
using qb::platform::recognition::readAtOnce;
using qb::platform::recognition::RecognitionError;
using qb::platform::recognition::RecognizedLine;
using qb::platform::recognition::StopCondition;
using qb::platform::recognition::stopError;
using qb::platform::recognition::TextRecognizer;

namespace {

// The page's lines and where each line of print went, one part each, as the
// page's block reads them.
struct Page {
    QList<LineSpan> spans;
    QList<RecognizedLine> lines;

    Page& add(const QString& text, float confidence = 50, bool leadingMarks = false)
    {
        const int y = int(spans.size()) * 30;
        spans.append({lines.size(), 1, QRect(10, y, 300, 20), confidence, {confidence}, leadingMarks});
        lines.append({text, {}, {}, {}, {}});
        return *this;
    }

    // The first lines of the shop's name and address, which the top lines
    // take.
    Page& addTopLines()
    {
        for (int i = 0; i < kTopLinesReread; ++i)
            add(QStringLiteral("SHOP LINE"));
        return *this;
    }
};

TEST(RereadingTests, linesAFieldMayComeFromAreToldFromLinesOfWords)
{
    struct Case {
        QString text;
        float confidence;
        bool leadingMarks;
        bool mayHoldField;
    };
    const QList<Case> cases{
        {QStringLiteral("TOTAL 18.00"), 50, false, true},
        {QStringLiteral("Date 25/12/2018 8:13:39 PM"), 60, false, true},
        {QStringLiteral("RECEIPT CSP0397224"), 55, false, true}, // a date misread as digits
        {QStringLiteral("KF MODELLING CLAY KIDDY FISH"), 60, false, false},
        {QStringLiteral("THANK YOU PLEASE COME AGAIN"), 45, false, false},
        {QStringLiteral("TOM WLLBAD Laefjint 7"), kUnreadableLineConfidence - 1, false, true},
        {QStringLiteral("Po J"), 40, true, true}, // a mark above the first sure word
    };
    for (const Case& c : cases) {
        Page page;
        page.addTopLines().add(c.text, c.confidence, c.leadingMarks);
        const QList<bool> fields = mayHoldFields(page.spans, page.lines);
        ASSERT_EQ(fields.size(), page.spans.size());
        EXPECT_EQ(fields.back(), c.mayHoldField) << c.text.toStdString();
    }
}

TEST(RereadingTests, theFirstLinesOfLettersMayHoldTheShopsName)
{
    Page page;
    page.add(QStringLiteral("*"));
    page.addTopLines();
    page.add(QStringLiteral("CASHIER MANIS"));
    const QList<bool> fields = mayHoldFields(page.spans, page.lines);
    // A line without letters is not one of the top lines, and the line
    // after them holds words of no field.
    EXPECT_FALSE(fields.front());
    for (int i = 1; i <= kTopLinesReread; ++i)
        EXPECT_TRUE(fields[i]) << i;
    EXPECT_FALSE(fields.back());
}

TEST(RereadingTests, sumsAreToldByTheirWordsInTheLanguagesOfReceipts)
{
    struct Case {
        QString text;
        bool sum;
    };
    const QList<Case> cases{
        {QStringLiteral("TOTAL  110.00"), true},
        {QStringLiteral("Total Sales (Inclusive GST) RM 141.50"), true},
        {QStringLiteral("CASH  RM 150.00"), true},
        {QStringLiteral("Rounding Adj -0.02"), true},
        {QStringLiteral("JUMLAH 12.00"), true},
        {QStringLiteral("ΣΥΝΟΛΟ 8,40"), true},
        {QStringLiteral("Importe 3,20"), true},
        {QStringLiteral("9065940  4X 1.79 7.16"), false},
        {QStringLiteral("TEL: 03-3323 2438"), false},
        {QStringLiteral("25/12/2018 8:13:39 PM"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(holdsSumWord({RecognizedLine{c.text, {}, {}, {}, {}}}), c.sum) << c.text.toStdString();
}

// The threads of this process.
// Engines that the reads below never use but to tell them apart.
struct IdleEngines {
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> engines;

    explicit IdleEngines(int count)
    {
        for (int i = 0; i < count; ++i)
            engines.push_back(std::make_unique<tesseract::TessBaseAPI>());
    }
    PageEngines pageEngines()
    {
        return {int(engines.size()), [this](int index) { return engines[std::size_t(index)].get(); }};
    }
};

TEST(RereadingTests, linesAreReadOnAnEngineEachAtOnceAndACancelEndsEveryThread)
{
    IdleEngines idle(3);
    std::atomic_bool cancel = false;
    const StopCondition condition{TextRecognizer::Clock::time_point::max(), &cancel};
    const qsizetype threadsBefore = threadCountAtRest();
    constexpr qsizetype kLines = 1000;
    // The first three reads wait for each other, so each is on a thread and
    // an engine of its own; the fourth cancels while others may be reading.
    std::latch together(3);
    std::mutex mutex;
    std::set<const tesseract::TessBaseAPI*> enginesAtOnce;
    std::atomic_int begun = 0;
    std::atomic_int reading = 0;
    std::vector<char> ended(kLines, 0);
    const auto error =
        readAtOnce(idle.pageEngines(), kLines, [&](qsizetype index, tesseract::TessBaseAPI& engine) {
            ++begun;
            ++reading;
            if (index < 3) {
                {
                    const std::lock_guard lock(mutex);
                    enginesAtOnce.insert(&engine);
                }
                together.arrive_and_wait();
            }
            if (index == 3)
                cancel = true;
            // Later reads wait for the cancel, so no thread reads on
            // unhindered while the one that cancels is held up.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (index > 3 && !cancel.load() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            const auto reason = condition.reason();
            ended[std::size_t(index)] = 1;
            --reading;
            return reason ? std::optional(stopError(*reason)) : std::nullopt;
        });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, RecognitionError::Kind::cancelled);
    EXPECT_EQ(enginesAtOnce.size(), 3u);
    // Every read begun has ended, no more are begun after the cancel than
    // the threads had in hand, and no thread is left.
    EXPECT_EQ(reading.load(), 0);
    EXPECT_EQ(std::count(ended.begin(), ended.end(), 1), begun.load());
    EXPECT_LE(begun.load(), 4 + 2 * 2);
    EXPECT_EQ(threadCountSettledAt(threadsBefore), threadsBefore);
}

TEST(RereadingTests, readingAtOnceGivesTheLowestFailureAndPassesOnWhatAThreadThrew)
{
    IdleEngines idle(3);
    const qsizetype threadsBefore = threadCountAtRest();
    // Every read fails with the kind of its index, the first index last, so
    // the error is that of the first index although it ended last.
    std::atomic_bool laterFailed = false;
    const auto error = readAtOnce(idle.pageEngines(), 30, [&](qsizetype index, tesseract::TessBaseAPI&) {
        if (index == 0) {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!laterFailed.load() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            EXPECT_TRUE(laterFailed.load()) << "another index failed first";
            return std::optional(stopError(RecognitionError::Kind::timedOut));
        }
        laterFailed.store(true);
        return std::optional(stopError(RecognitionError::Kind::cancelled));
    });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, RecognitionError::Kind::timedOut);

    std::latch together(3);
    EXPECT_THROW(
        (void)readAtOnce(idle.pageEngines(), 30,
                         [&](qsizetype index, tesseract::TessBaseAPI&) -> std::optional<RecognitionError> {
                             if (index < 3)
                                 together.arrive_and_wait();
                             if (index == 1)
                                 throw std::runtime_error("out of memory");
                             return std::nullopt;
                         }),
        std::runtime_error);
    EXPECT_EQ(threadCountSettledAt(threadsBefore), threadsBefore);

    // Nothing to read needs no thread; an engine that cannot be made leaves
    // its share to the others.
    int reads = 0;
    EXPECT_FALSE(readAtOnce(idle.pageEngines(), 0, [&](qsizetype, tesseract::TessBaseAPI&) {
                     ++reads;
                     return std::optional<RecognitionError>();
                 }).has_value());
    EXPECT_EQ(reads, 0);
    std::atomic_int engineReads = 0;
    const PageEngines oneMade{3, [&](int index) { return index == 0 ? idle.engines[0].get() : nullptr; }};
    EXPECT_FALSE(readAtOnce(oneMade, 20, [&](qsizetype, tesseract::TessBaseAPI& engine) {
                     EXPECT_EQ(&engine, idle.engines[0].get());
                     ++engineReads;
                     return std::optional<RecognitionError>();
                 }).has_value());
    EXPECT_EQ(engineReads.load(), 20);
}

// A stage read aside runs while the caller reads, at a lower priority, and
// gives its outcome or passes on what it threw; a caller that leaves on a
// stop waits for it, so no thread is left.
TEST(RereadingTests, aStageReadAsideRunsBesideTheCallerAndEndsWithIt)
{
    using Aside = AsideReading<int>;
    const auto niceOfThisThread = [] {
        return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    };
    const qsizetype threadsBefore = threadCountAtRest();
    const int callersNice = niceOfThisThread();
    {
        // Each side waits for the other: they run at once.
        std::latch together(2);
        int asideNice = callersNice;
        Aside aside;
        ASSERT_TRUE(aside.start([&]() -> Aside::Outcome {
            together.arrive_and_wait();
            asideNice = niceOfThisThread();
            return 42;
        }));
        EXPECT_TRUE(aside.started());
        together.arrive_and_wait();
        const Aside::Outcome outcome = aside.result();
        ASSERT_TRUE(outcome.ok());
        EXPECT_EQ(*outcome, 42);
        EXPECT_TRUE(aside.started());
        EXPECT_GE(asideNice, std::max(callersNice, 10));
        EXPECT_EQ(niceOfThisThread(), callersNice);
    }
    {
        Aside aside;
        ASSERT_TRUE(aside.start([]() -> Aside::Outcome { throw std::runtime_error("out of memory"); }));
        EXPECT_THROW((void)aside.result(), std::runtime_error);
    }
    {
        // The caller stops and leaves without the result; the stage sees
        // the same stop and the leaving waits for it.
        std::atomic_bool cancel = false;
        const StopCondition condition{TextRecognizer::Clock::time_point::max(), &cancel};
        std::atomic_bool asideEnded = false;
        {
            Aside aside;
            std::latch begun(2);
            ASSERT_TRUE(aside.start([&]() -> Aside::Outcome {
                begun.arrive_and_wait();
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!condition.reason() && std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::yield();
                asideEnded = true;
                return stopError(condition.reason().value_or(RecognitionError::Kind::timedOut));
            }));
            begun.arrive_and_wait();
            cancel = true;
        }
        EXPECT_TRUE(asideEnded.load());
    }
    Aside never;
    EXPECT_FALSE(never.started());
    EXPECT_EQ(threadCountSettledAt(threadsBefore), threadsBefore);
}

TEST(RereadingTests, theExtraThreadsReadAtALowerPriorityAndTheCallersIsLeftAsItWas)
{
    IdleEngines idle(3);
    const auto niceOfThisThread = [] {
        return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    };
    const int callersBefore = niceOfThisThread();
    std::latch together(3);
    std::mutex mutex;
    std::map<const tesseract::TessBaseAPI*, int> niceByEngine;
    EXPECT_FALSE(readAtOnce(idle.pageEngines(), 3, [&](qsizetype, tesseract::TessBaseAPI& engine) {
                     together.arrive_and_wait(); // one read on each thread
                     const std::lock_guard lock(mutex);
                     niceByEngine[&engine] = niceOfThisThread();
                     return std::optional<RecognitionError>();
                 }).has_value());
    ASSERT_EQ(niceByEngine.size(), 3u);
    EXPECT_EQ(niceByEngine.at(idle.engines[0].get()), callersBefore);
    EXPECT_GE(niceByEngine.at(idle.engines[1].get()), std::max(callersBefore, 10));
    EXPECT_GE(niceByEngine.at(idle.engines[2].get()), std::max(callersBefore, 10));
    EXPECT_EQ(niceOfThisThread(), callersBefore);
}

} // namespace
