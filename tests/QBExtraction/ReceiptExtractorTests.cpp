// The reading pipeline: rules first, then a model raced against its limit
// and kept only where the text bears it out; end to end on real files.

#include "QBExtraction/Reading/ReceiptExtractor.h"
#include "QBExtraction/Reading/ReceiptRules.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/RawEnum.h"

#include "ReadingFixtures.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "ParamNames.h"
#include "QtPrinting.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace qb::extraction {
namespace {

// The reader process these tests read through.
const bool readerChosen = qputenv("TALLYWORTH_READER", QB_READER);

using core::ExtractedReceipt;
using core::RegionProfile;
using foundation::Calendar;
using foundation::Date;
using Field = ExtractedReceipt::Field;
using Source = ExtractedReceipt::Source;
using Value = ExtractedReceipt::Value;
using FieldValues = std::vector<std::pair<Field, Value>>;

QStringList strings(std::initializer_list<const char*> texts)
{
    // The literals are decoded as UTF-8, so the Greek rows and the escaped byte sequences below
    // reach the code under test as letters and signs, not as single bytes.
    QStringList list;
    for (const char* text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

// The caller picks the confidence because the merge depends on it: at 0.5 a rules' value can give
// way to the model's, while at 0.6 it stands.
Value rules(const char* text, double confidence)
{
    return {QString::fromUtf8(text), confidence, Source::rules};
}

// The confidence is fixed at 0.7, so "@0.7 model" in an expected line means that the model's value
// was taken over unchanged, and a lower number means that the sum check capped it.
Value model(const char* text)
{
    return {QString::fromUtf8(text), 0.7, Source::model};
}

ExtractedReceipt receiptWith(const FieldValues& values)
{
    // An empty list gives a receipt without fields, which stands for rules that found nothing or a
    // model that had nothing to add.
    ExtractedReceipt receipt;
    for (const auto& [field, value] : values)
        receipt.setValue(value, field);
    return receipt;
}

// Plain strings, which the test framework prints readably.
std::vector<std::string> lines(std::initializer_list<const char*> texts)
{
    return {texts.begin(), texts.end()};
}

// "field=text@confidence source" per field in field order, then the notes.
std::vector<std::string> described(const ExtractedReceipt& result)
{
    // Confidences are printed in the short general format, so 0.50 appears as "0.5" and expected
    // lines must be written that way. A receipt with neither fields nor notes gives an empty list.
    QStringList lines;
    for (const auto& [field, value] : result.fields)
        lines.append(QStringLiteral("%1=%2@%3 %4")
                         .arg(foundation::rawValue(field), value.text)
                         .arg(value.confidence)
                         .arg(foundation::rawValue(value.source)));
    for (const QString& note : result.notes)
        lines.append(QStringLiteral("note: ") + note);
    std::vector<std::string> printable;
    for (const QString& line : lines)
        printable.push_back(line.toStdString());
    return printable;
}

// Noon on 15 June 2025, local time.
Date referenceDate()
{
    // A fixed reference keeps the date checks independent of the day the tests run. Being noon
    // matters at the edge: midnight of 2025-06-18 is two and a half days later and so falls
    // outside the two days allowed, while midnight of 2025-06-17 would still fall inside.
    return Calendar::current().date(2025, 6, 15)->addingSeconds(12 * 3600);
}

// A model that answers at once and counts its readings.
class FakeModel final : public ModelReading {
public:
    // Passing std::nullopt makes a model that is asked but has nothing to say; passing false for
    // available makes one that should not be asked, which the tests check through reads().
    explicit FakeModel(std::optional<ExtractedReceipt> answer, bool available = true)
        : answer_(std::move(answer))
        , available_(available)
    {}
    bool isAvailable() const override { return available_; }
    std::optional<ExtractedReceipt> read(const QStringList& rows, const std::atomic_bool&) override
    {
        // The extractor can return while a reading is still running, so readings run on another
        // thread than the test. The lock covers the count and the rows, which both threads touch.
        const std::lock_guard guard(lock_);
        ++reads_;
        // The rows are kept so that a test can compare what the model was given with what the text
        // reader or the test itself supplied.
        rows_ = rows;
        return answer_;
    }
    int reads() const
    {
        const std::lock_guard guard(lock_);
        return reads_;
    }
    QStringList rows() const
    {
        const std::lock_guard guard(lock_);
        return rows_;
    }

private:
    mutable std::mutex lock_;
    std::optional<ExtractedReceipt> answer_;
    bool available_;
    int reads_ = 0;
    QStringList rows_;
};

// A model that answers only when the test lets it, whatever its cancel flag
// says: an answer that comes after the limit.
class LateModel final : public ModelReading {
public:
    // The order of calls in a test matters: start the reading through the extractor, let the limit
    // pass, call release(), then waitForAnswer(). One mutex and one condition variable serve both
    // directions, guarding the three flags below.
    explicit LateModel(ExtractedReceipt answer)
        : answer_(std::move(answer))
    {}
    ~LateModel() override { release(); }
    bool isAvailable() const override { return true; }
    std::optional<ExtractedReceipt> read(const QStringList&, const std::atomic_bool& cancel) override
    {
        std::unique_lock guard(lock_);
        // Waits for release() alone and does not look at the cancel flag, so the limit is certain
        // to pass first, however slow the machine is. The predicate also covers a release() that
        // came before the wait and wake-ups without cause.
        changed_.wait(guard, [&] { return released_; });
        // The flag is read only after the release. The tests release the model after the extractor
        // has returned, so a cancel set at the limit is seen here without a race.
        sawCancel_ = cancel.load();
        answered_ = true;
        // Wakes a test blocked in waitForAnswer(), which waits on the same condition variable for
        // a different flag. It can go on once this function's guard gives up the lock.
        changed_.notify_all();
        return answer_;
    }
    void release()
    {
        {
            // The flag changes under the lock so that a reader which has just found it false
            // cannot miss the notification before it sleeps. The inner scope ends first, so a
            // woken reader does not run into a lock still held here. Calling this twice does no
            // harm.
            const std::lock_guard guard(lock_);
            released_ = true;
        }
        changed_.notify_all();
    }
    // Waits for the answer to leave the model; true when it saw the cancel flag.
    bool waitForAnswer()
    {
        std::unique_lock guard(lock_);
        // This wait has no limit of its own: without an earlier release(), or if no reading was
        // started, the test would hang here instead of failing.
        changed_.wait(guard, [&] { return answered_; });
        return sawCancel_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool released_ = false;
    bool answered_ = false;
    bool sawCancel_ = false;
    ExtractedReceipt answer_;
};

// ---- The merge, field by field ----

struct MergeCase {
    // Serves as the test's name through paramNames and as the text printed on failure, so a case
    // should say what it shows.
    const char* name;
    FieldValues base;
    FieldValues answer;
    // An initializer_list only points at its strings. The arrays behind these two members live as
    // long as the namespace-scope table, so the copies of a case made by ValuesIn stay valid; a
    // case built as a local variable would not give them that lifetime.
    std::initializer_list<const char*> rows;
    // Lines in the form of described(): fields in field order, then only those notes that the
    // merge itself adds. The test puts in the note that the base already carries.
    std::initializer_list<const char*> expected;
};

const MergeCase mergeCases[] = {
    {"a repeated value is raised to 0.95",
     {{Field::total, rules("12.3", 0.9)}},
     {{Field::total, model("12.3")}},
     {"TOTAL 12.30"},
     {"total=12.3@0.95 rules"}},
    {"a repeated value keeps a higher confidence",
     {{Field::total, rules("12.3", 0.97)}},
     {{Field::total, model("12.3")}},
     {"TOTAL 12.30"},
     {"total=12.3@0.97 rules"}},
    {"a certain rule value outweighs a different model value",
     {{Field::total, rules("12.3", 0.6)}},
     {{Field::total, model("99.99")}},
     {"TOTAL 12.30", "CASH 99.99"},
     {"total=12.3@0.6 rules"}},
    {"an uncertain rule value gives way to a model value printed with a comma",
     {{Field::total, rules("12.5", 0.5)}},
     {{Field::total, model("12.3")}},
     {"SUMA 12,30", "12,50"},
     {"total=12.3@0.7 model"}},
    {"an uncertain rule value stays when the text lacks the model's",
     {{Field::total, rules("12.5", 0.5)}},
     {{Field::total, model("13.3")}},
     {"TOTAL 12.50", "13.3"},
     {"total=12.5@0.5 rules"}},
    {"a missing amount is taken when printed with two decimals",
     {},
     {{Field::tip, model("4.5")}},
     {"TIP 4.50"},
     {"tip=4.5@0.7 model"}},
    {"an amount that is no decimal is dropped", {}, {{Field::tax, model("4,50")}}, {"TAX 4,50"}, {}},
    {"a merchant whose first six letters the text shows is title-cased",
     {},
     {{Field::merchant, model("BLUE DOOR CAFE AND BAKERY")}},
     {"blue doors", "LATTE 4.50"},
     {"merchant=Blue Door Cafe and Bakery@0.7 model"}},
    {"a merchant the text does not show is dropped",
     {},
     {{Field::merchant, model("Harbor Hardware")}},
     {"HARBO HARDWARE", "NAILS 4.50"},
     {}},
    {"the rules' merchant is title-cased too once the model answered",
     {{Field::merchant, rules("NORTHSIDE PHARMACY", 0.5)}},
     {{Field::cardLastFour, model("1234")}},
     {"NORTHSIDE PHARMACY", "VISA ****1234"},
     {"merchant=Northside Pharmacy@0.5 rules", "cardLastFour=1234@0.7 model"}},
    {"card digits the text does not show are dropped",
     {},
     {{Field::cardLastFour, model("9876")}},
     {"VISA ****1234"},
     {}},
    {"a currency code is taken when the upper-cased text shows it",
     {},
     {{Field::currency, model("EUR")}},
     {"total eur 12,30"},
     {"currency=EUR@0.7 model"}},
    {"a currency code the text does not show is dropped",
     {},
     {{Field::currency, model("GBP")}},
     {"TOTAL 12.30 EUR"},
     {}},
    {"a code that is no currency is dropped", {}, {{Field::currency, model("ABC")}}, {"ABC 12.30"}, {}},
    {"payment method, tax ID and document number need no support",
     {{Field::paymentMethod, rules("cash", 0.7)}},
     {{Field::paymentMethod, model("card")},
      {Field::taxID, model("094014201")},
      {Field::documentNumber, model("INV-7")}},
     {"THANK YOU"},
     {"paymentMethod=cash@0.7 rules", "taxID=094014201@0.7 model", "documentNumber=INV-7@0.7 model"}},
    {"the day and month of the rules' date exchanged: the rules' date stands",
     {{Field::date, rules("2025-05-06", 0.5)}},
     {{Field::date, model("2025-06-05")}},
     {"06/05/2025"},
     {"date=2025-05-06@0.5 rules"}},
    {"an uncertain rules' date gives way to another model date",
     {{Field::date, rules("2025-05-06", 0.5)}},
     {{Field::date, model("2025-05-07")}},
     {"07/05/2025"},
     {"date=2025-05-07@0.7 model"}},
    {"a model date with its year as two digits after a full stop",
     {},
     {{Field::date, model("2025-05-07")}},
     {"07.05.25 14:10"},
     {"date=2025-05-07@0.7 model"}},
    {"a model date with its year after a right single quotation mark",
     {},
     {{Field::date, model("2025-05-07")}},
     {"7 MAY \xE2\x80\x99"
      "25"},
     {"date=2025-05-07@0.7 model"}},
    {"a model date whose two-digit year runs on into a digit is dropped",
     {},
     {{Field::date, model("2025-05-07")}},
     {"07/05/250"},
     {}},
    {"a model date whose year the text does not show is dropped",
     {},
     {{Field::date, model("2025-05-07")}},
     {"07 05 25", "ORDER 2-025"},
     {}},
    {"parts that miss the total by 0.03 are capped at 0.5 with a note",
     {{Field::subtotal, rules("10", 0.8)},
      {Field::tax, rules("0.8", 0.75)},
      {Field::total, rules("10.83", 0.85)}},
     {{Field::total, model("10.83")}},
     {"SUBTOTAL 10.00", "TAX 0.80", "TOTAL 10.83"},
     {"subtotal=10@0.5 rules", "tax=0.8@0.5 rules", "total=10.83@0.5 rules",
      "note: parts do not add up to the total"}},
    {"parts that miss the total by 0.02 change nothing",
     {{Field::subtotal, rules("10", 0.8)},
      {Field::tax, rules("0.8", 0.75)},
      {Field::total, rules("10.82", 0.85)}},
     {{Field::total, model("10.82")}},
     {"SUBTOTAL 10.00", "TAX 0.80", "TOTAL 10.82"},
     {"subtotal=10@0.8 rules", "tax=0.8@0.75 rules", "total=10.82@0.95 rules"}},
    {"a tip counts in the sum; a model value below 0.5 keeps its own",
     {{Field::subtotal, rules("10", 0.8)}, {Field::tip, rules("2", 0.8)}, {Field::total, rules("13", 0.4)}},
     {{Field::tax, model("0.5")}},
     {"SUBTOTAL 10.00", "TAX 0.50", "TIP 2.00", "TOTAL 13.00"},
     {"subtotal=10@0.5 rules", "tax=0.5@0.5 model", "tip=2@0.5 rules", "total=13@0.4 rules",
      "note: parts do not add up to the total"}},
    {"no sum check without a subtotal",
     {{Field::tax, rules("0.8", 0.75)}, {Field::total, rules("99", 0.85)}},
     {{Field::total, model("99")}},
     {"TAX 0.80", "TOTAL 99.00"},
     {"tax=0.8@0.75 rules", "total=99@0.95 rules"}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MergeCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const MergeCase& c, std::ostream* out)
{
    *out << c.name;
}

// The fixture holds no state; it exists to give the parameterized test its parameter type.
class ReceiptExtractorMerge : public testing::TestWithParam<MergeCase> {};

TEST_P(ReceiptExtractorMerge, KeepsOnlyWhatTheTextBearsOut)
{
    const MergeCase& c = GetParam();
    // The base gets a note, a QR payload, a text and a text source besides its fields, and the
    // answer gets a note and a text of its own. Anything that leaks from the answer into the
    // merged receipt therefore shows up as a difference below.
    ExtractedReceipt base = receiptWith(c.base);
    base.notes = QStringList{QStringLiteral("date order ambiguous")};
    base.qrPayloads = QStringList{QStringLiteral("QR")};
    base.recognizedText = QStringLiteral("the rules' text");
    base.textSource = Source::ocr;
    ExtractedReceipt answer = receiptWith(c.answer);
    answer.notes = QStringList{QStringLiteral("from the model")};
    answer.recognizedText = QStringLiteral("the model's text");

    // The rows passed here are what the model's values are checked against, not the base's
    // recognizedText, which is deliberately a text that supports none of them.
    const ExtractedReceipt merged = ReceiptExtractor::merge(base, answer, strings(c.rows), referenceDate());
    // The base's notes come first, a note of the merge after them.
    std::vector<std::string> expected;
    std::vector<std::string> notes{"note: date order ambiguous"};
    // Splits the expected lines by their prefix, so that a merge note lands after the base's own.
    // For the case off by 0.03 the list ends with "note: date order ambiguous" and then "note:
    // parts do not add up to the total".
    for (const std::string& line : lines(c.expected))
        (line.starts_with("note: ") ? notes : expected).push_back(line);
    expected.insert(expected.end(), notes.begin(), notes.end());
    // Comparing whole descriptions also catches fields that should have been dropped, since an
    // extra line makes the lists differ.
    EXPECT_EQ(described(merged), expected) << c.name;
    // Nothing but fields comes from the answer.
    EXPECT_EQ(merged.qrPayloads, base.qrPayloads);
    EXPECT_EQ(merged.recognizedText, base.recognizedText);
    EXPECT_EQ(merged.textSource, base.textSource);
    EXPECT_EQ(merged.version, base.version);
}

// The names become part of the test names, so they have to stay distinct: GoogleTest refuses a
// suite with duplicate parameter names.
INSTANTIATE_TEST_SUITE_P(Cases, ReceiptExtractorMerge, testing::ValuesIn(mergeCases),
                         qb::testsupport::paramNames([](const MergeCase& c) { return c.name; }));

// ---- Dates of the model ----

TEST(ReceiptExtractor, AModelDateMustLieWithinTwoDaysAfterAnd5490DaysBeforeTheReference)
{
    // Offsets from the start of 2025-05-07 (the model's date), so daylight
    // saving changes cannot blur the edges.
    const Date day = Calendar::current().date(2025, 5, 7).value();
    const QString date = QStringLiteral("2025-05-07");
    // 172,800 seconds are 2 days and 474,336,000 seconds are 5490 days of 86,400 seconds. Both
    // limits are inclusive: the exact number of seconds passes, and one second more fails.
    EXPECT_TRUE(ReceiptExtractor::isPlausibleModelDate(date, day.addingSeconds(-172'800)));
    EXPECT_FALSE(ReceiptExtractor::isPlausibleModelDate(date, day.addingSeconds(-172'801)));
    EXPECT_TRUE(ReceiptExtractor::isPlausibleModelDate(date, day.addingSeconds(474'336'000)));
    EXPECT_FALSE(ReceiptExtractor::isPlausibleModelDate(date, day.addingSeconds(474'336'001)));

    // The row prints the year and the day exists, so in the two merges just outside the window
    // only the window can drop the date. The third merge, with the reference on the day itself,
    // shows that the same answer is otherwise kept.
    const QStringList rows{QStringLiteral("07/05/2025")};
    const ExtractedReceipt answer = receiptWith({{Field::date, model("2025-05-07")}});
    EXPECT_TRUE(ReceiptExtractor::merge({}, answer, rows, day.addingSeconds(-172'801)).fields.empty());
    EXPECT_TRUE(ReceiptExtractor::merge({}, answer, rows, day.addingSeconds(474'336'001)).fields.empty());
    EXPECT_EQ(described(ReceiptExtractor::merge({}, answer, rows, day)),
              lines({"date=2025-05-07@0.7 model"}));
}

TEST(ReceiptExtractor, ModelDateTextsThatAreNoDayAreImplausible)
{
    const Date reference = referenceDate();
    // Parts that are no integer are skipped; the calendar rolls months and
    // days over as it does for any components.
    EXPECT_TRUE(ReceiptExtractor::isPlausibleModelDate(QStringLiteral("2025-x-05-07"), reference));
    // Leading zeros are not needed, because the parts are read as numbers.
    EXPECT_TRUE(ReceiptExtractor::isPlausibleModelDate(QStringLiteral("2025-5-7"), reference));
    // 30 February rolls over to 2 March 2025, which lies inside the window. This check alone thus
    // lets such a date pass; isCalendarDay is what makes the merge drop it, as the next test
    // shows.
    EXPECT_TRUE(ReceiptExtractor::isPlausibleModelDate(QStringLiteral("2025-02-30"), reference));
    // Exactly three integers have to remain after splitting at the hyphens. "20250507" gives one,
    // "2025-05-07-01" four, and "2025-05-07T10" two, as "07T10" is no integer. The twenty-digit
    // year does not fit a 64-bit integer and is skipped as well. "2025-06-18" is well formed but
    // lies more than two days after the reference.
    for (const char* text : {"2025-05", "2025-05-07-01", "", "--", "20250507", "2025-05-07T10",
                             "99999999999999999999-01-01", "2025-06-18"})
        EXPECT_FALSE(ReceiptExtractor::isPlausibleModelDate(QString::fromUtf8(text), reference)) << text;
}

TEST(ReceiptExtractor, AModelDateThatIsNoCalendarDayIsDropped)
{
    // The dates expected to be kept lie before this reference and well within 5490 days of it, so
    // the plausibility window cannot be the reason for losing one of them.
    const Date reference = Calendar::current().date(2025, 6, 1).value();
    const struct {
        const char* date;
        bool kept;
    } cases[] = {
        {"2025-02-28", true},  {"2024-02-29", true},  {"2025-5-7", true},    {"2025-02-29", false},
        {"2025-02-30", false}, {"2025-04-31", false}, {"2025-00-10", false}, {"2025-13-01", false},
        {"2025-03-00", false}, {"2025-03-32", false}, {"2025--03-05", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        // The day is judged without rolling over: 2024-02-29 exists in a leap year and 2025-02-29
        // does not. Empty parts are skipped, so "2025--03-05" still counts as 5 March.
        EXPECT_EQ(ReceiptExtractor::isCalendarDay(QString::fromUtf8(c.date)), c.kept);
        // The rows show the year, so only the day itself can drop the date.
        const ExtractedReceipt answer = receiptWith({{Field::date, model(c.date)}});
        const ExtractedReceipt merged =
            ReceiptExtractor::merge({}, answer, {QStringLiteral("Date 2025 2024")}, reference);
        // Checks the merge as well as the predicate, so a merge that stopped asking isCalendarDay
        // would fail here even with the predicate unchanged.
        EXPECT_EQ(merged.valueForField(Field::date).has_value(), c.kept);
    }
}

TEST(ReceiptExtractor, SwappedDatesExchangeDistinctDayAndMonthOfOneYear)
{
    struct Case {
        const char* first;
        const char* second;
        bool swapped;
    };
    // The parts are compared as written, not as numbers: "2024-5-6" matches "2024-6-5", but
    // "2024-05-06" does not match "2024-6-5", since "05" and "5" differ. A date like 2024-05-05
    // has nothing to exchange. Empty parts are skipped, which is why "2024--06-05" still counts,
    // while "2024-05" has too few parts.
    for (const Case& c : {Case{"2024-05-06", "2024-06-05", true}, Case{"2024-5-6", "2024-6-5", true},
                          Case{"2024-05-05", "2024-05-05", false}, Case{"2024-05-06", "2023-06-05", false},
                          Case{"2024-05-06", "2024-05-06", false}, Case{"2024-05-06", "2024-6-5", false},
                          Case{"2024-05", "2024-05-06", false}, Case{"2024-05-06", "2024--06-05", true}})
        EXPECT_EQ(ReceiptExtractor::isSwappedDate(QString::fromUtf8(c.first), QString::fromUtf8(c.second)),
                  c.swapped)
            << c.first << " " << c.second;
}

TEST(ReceiptExtractor, GreekShareCountsGreekLettersAmongAllLetters)
{
    struct Case {
        std::initializer_list<const char*> rows;
        double share;
    };
    // Three Greek letters beside seven Latin ones give 3 / 10 = 0.3. Digits, punctuation and the
    // euro sign are no letters, and without letters the share is 0 rather than a division by zero.
    // In the last case the polytonic alpha is one Greek letter, and "e" and its combining accent
    // count as two others, hence 1 / 3.
    for (const Case& c : {Case{{}, 0.0}, Case{{"12.50", "3 / 4 - 5,00 \xE2\x82\xAC"}, 0.0},
                          Case{{"ΑΒΓ", "abcdefg"}, 0.3}, Case{{"ΣΥΝΟΛΟ"}, 1.0},
                          // Polytonic letters and combining marks count as letters.
                          Case{{"\xE1\xBC\x80", "e\xCC\x81"}, 1.0 / 3.0}})
        EXPECT_DOUBLE_EQ(ReceiptExtractor::greekShare(strings(c.rows)), c.share);
}

// ---- The pipeline on given rows ----

const QStringList unbalancedRows = strings({"CORNER GROCERY", "12 MAIN ST", "03/10/2025", "MILK 2.49",
                                            "BREAD 3.10", "SUBTOTAL 5.59", "TAX 0.45", "TOTAL 6.14"});

ExtractedReceipt rulesOf(const QStringList& rows)
{
    // Uses the same region and reference date as the extractor calls it is compared with. Expected
    // results built on it follow a change of the rules, so these tests fail only when the pipeline
    // around the rules changes.
    return ReceiptRules::read(rows, RegionProfile::unitedStates, referenceDate());
}

TEST(ReceiptExtractor, WithoutAModelTheResultIsTheRulesResult)
{
    const ReceiptExtractor extractor(RegionProfile::unitedStates, nullptr);
    // Pins the default limit; the timeout test overrides this public member to avoid waiting that
    // long.
    EXPECT_EQ(extractor.modelTimeout, std::chrono::seconds(30));
    const ExtractedReceipt result = extractor.extract(unbalancedRows, referenceDate());
    EXPECT_EQ(result, rulesOf(unbalancedRows));
    // The printed parts give 5.59 + 0.45 = 6.04 against a total of 6.14, which the merge would
    // note. Without a model there is no merge and so no sum check.
    EXPECT_FALSE(result.notes.contains(QStringLiteral("parts do not add up to the total")));
    // Guards against a comparison that holds only because both results are empty.
    EXPECT_FALSE(result.fields.empty());
}

TEST(ReceiptExtractor, AModelNotAskedOrWithoutAnswerLeavesTheRulesAndNotesWhy)
{
    struct Case {
        const char* name;
        QStringList rows;
        bool available;
        const char* note;
    };
    const QStringList greek = strings({"ΑΒΓ", "TOTAL 12.50", "XY"}); // 3 of 10 letters
    // The Greek limit is inclusive: 3 of 10 letters skip the model, while the added "Z" makes it 3
    // of 11, about 0.27, and the model is asked. Each note names a different reason, and it comes
    // after the notes of the rules.
    const Case cases[] = {
        {"unavailable", unbalancedRows, false, "model unavailable"},
        {"no answer", unbalancedRows, true, "model gave no answer"},
        {"exactly 0.3 Greek", greek, true, "model skipped: Greek text"},
        {"just under 0.3 Greek", greek + strings({"Z"}), true, "model gave no answer"},
    };
    for (const Case& c : cases) {
        auto fake = std::make_shared<FakeModel>(std::nullopt, c.available);
        const ReceiptExtractor extractor(RegionProfile::unitedStates, fake);
        const ExtractedReceipt result = extractor.extract(c.rows, referenceDate());
        ExtractedReceipt expected = rulesOf(c.rows);
        expected.notes.append(QString::fromUtf8(c.note));
        // The descriptions are compared first because they print readably; the comparison of whole
        // receipts after them covers the text, source and payloads that the descriptions leave
        // out.
        EXPECT_EQ(described(result), described(expected)) << c.name;
        EXPECT_EQ(result, expected) << c.name;
        // Only a model that is available and not skipped may be asked, and then just once; in the
        // other two cases the count has to stay at zero.
        EXPECT_EQ(fake->reads(), QLatin1String(c.note) == QLatin1String("model gave no answer") ? 1 : 0)
            << c.name;
    }
}

TEST(ReceiptExtractor, TextWithoutLettersIsNoGreekTextAndTheModelIsAsked)
{
    // With no letters the Greek share is 0, below the limit. The date reads month first under the
    // United States profile, so 03/12/2025 becomes 2025-03-12.
    const QStringList rows = strings({"0.99", "03/12/2025", "1.50"});
    auto fake = std::make_shared<FakeModel>(receiptWith({{Field::total, model("1.5")}}));
    const ReceiptExtractor extractor(RegionProfile::unitedStates, fake);
    const ExtractedReceipt result = extractor.extract(rows, referenceDate());
    EXPECT_EQ(fake->reads(), 1);
    EXPECT_EQ(fake->rows(), rows);
    // The rules' largest amount, repeated by the model.
    EXPECT_EQ(described(result), lines({"date=2025-03-12@0.9 rules", "total=1.5@0.95 rules"}));
}

TEST(ReceiptExtractor, AnAnswerIsMergedAndTheSumIsCheckedOnlyThen)
{
    // The three values take different paths. The merchant differs in case from the rules' "Corner
    // Grocery" at 0.5, so it replaces that value and is title-cased. The total repeats the rules'
    // value. The card digits 4242 are not printed in the rows and are dropped.
    auto fake = std::make_shared<FakeModel>(receiptWith({{Field::merchant, model("CORNER GROCERY")},
                                                         {Field::total, model("6.14")},
                                                         {Field::cardLastFour, model("4242")}}));
    const ReceiptExtractor extractor(RegionProfile::unitedStates, fake);
    const ExtractedReceipt result = extractor.extract(unbalancedRows, referenceDate());
    const ExtractedReceipt base = rulesOf(unbalancedRows);
    // Pins the starting point, so that a change of the rules shows here and not as a fault of the
    // merge.
    EXPECT_EQ(described(base),
              lines({"merchant=Corner Grocery@0.5 rules", "date=2025-03-10@0.9 rules",
                     "subtotal=5.59@0.8 rules", "tax=0.45@0.75 rules", "total=6.14@0.85 rules"}));
    // The sum check runs after the values are merged: the repeated total would stand at 0.95, but
    // 5.59 + 0.45 misses 6.14 by 0.10, so subtotal, tax and total are capped at 0.5. Merchant and
    // date take no part in the sum and keep their confidence.
    EXPECT_EQ(described(result), lines({"merchant=Corner Grocery@0.7 model", "date=2025-03-10@0.9 rules",
                                        "subtotal=5.59@0.5 rules", "tax=0.45@0.5 rules",
                                        "total=6.14@0.5 rules", "note: parts do not add up to the total"}));
}

TEST(ReceiptExtractor, AnAnswerAfterTheLimitIsDroppedAndTheModelToldToStop)
{
    // Merchant and total are borne out by the rows, so merging this late answer would visibly
    // change the result.
    auto late = std::make_shared<LateModel>(receiptWith({{Field::merchant, model("CORNER GROCERY")},
                                                         {Field::cardLastFour, model("2222")},
                                                         {Field::total, model("6.14")}}));
    ReceiptExtractor extractor(RegionProfile::unitedStates, late);
    extractor.modelTimeout = std::chrono::milliseconds(20);
    const ExtractedReceipt result = extractor.extract(unbalancedRows, referenceDate());
    // Has to come after extract() has returned, or the answer could arrive within the limit, and
    // before waitForAnswer(), which would otherwise block for good.
    late->release();
    EXPECT_TRUE(late->waitForAnswer()) << "the model's cancel flag was not set at the limit";

    ExtractedReceipt expected = rulesOf(unbalancedRows);
    expected.notes.append(QStringLiteral("model timed out"));
    EXPECT_EQ(described(result), described(expected));
    EXPECT_EQ(result, expected);
}

TEST(ReceiptExtractor, TheRaceGivesTheFirstOutcome)
{
    const ExtractedReceipt answer = receiptWith({{Field::total, model("1")}});
    // The long limit does not slow the test, as the fake answers at once and the race ends with
    // the first outcome.
    const auto answered =
        ReceiptExtractor::first(std::chrono::seconds(30), std::make_shared<FakeModel>(answer), {});
    EXPECT_EQ(answered.kind, ReceiptExtractor::ModelOutcome::Kind::answered);
    EXPECT_EQ(answered.answer, answer);
    const auto none =
        ReceiptExtractor::first(std::chrono::seconds(30), std::make_shared<FakeModel>(std::nullopt), {});
    EXPECT_EQ(none.kind, ReceiptExtractor::ModelOutcome::Kind::gaveNoAnswer);

    auto late = std::make_shared<LateModel>(answer);
    // The model cannot answer before the release below, so even a limit of one millisecond gives
    // the same outcome on each run.
    const auto timedOut = ReceiptExtractor::first(std::chrono::milliseconds(1), late, {});
    EXPECT_EQ(timedOut.kind, ReceiptExtractor::ModelOutcome::Kind::timedOut);
    late->release();
    EXPECT_TRUE(late->waitForAnswer());
}

// ---- End to end on files ----

// The stored JSON form of a reading, as a JSON object.
QJsonObject storedForm(const ExtractedReceipt& result)
{
    // Storing can fail, which gives no data. The failure is recorded and an empty object returned,
    // so the caller's comparison still runs and the empty optional is not dereferenced.
    const std::optional<QByteArray> stored = ExtractedReceipt::toStoredData(result);
    EXPECT_TRUE(stored.has_value());
    return stored ? QJsonDocument::fromJson(*stored).object() : QJsonObject{};
}

QJsonObject storedValue(const char* text, double confidence, const char* source)
{
    // Mirrors how one field's value is stored. The amounts are texts without trailing zeros, "4.5"
    // for a printed 4.50, while the confidence is a number.
    return {{QStringLiteral("text"), QString::fromUtf8(text)},
            {QStringLiteral("confidence"), confidence},
            {QStringLiteral("source"), QString::fromUtf8(source)}};
}

// A date in the last month, so it reads as plausible today.
QString recentDay()
{
    // read() takes no reference date, unlike extract(), so the files' dates cannot be fixed ones.
    // The ISO form is also the form in which the date field is stored, so the same text serves as
    // input and as expected value.
    return QDate::currentDate().addDays(-12).toString(Qt::ISODate);
}

TEST(ReceiptExtractor, ATextPdfReadsToItsStoredFormWithTheModelMerged)
{
    // Stops here if the environment variable naming the reader process could not be set, rather
    // than failing later with a less telling error.
    ASSERT_TRUE(readerChosen);
    // Taken once and used for both the receipt and the expected form, so a run across midnight
    // still agrees with itself.
    const QString day = recentDay();
    const QStringList lines{QStringLiteral("CORNER GROCERY"), QStringLiteral("Date ") + day,
                            QStringLiteral("MILK 2.49"),      QStringLiteral("BREAD 3.10"),
                            QStringLiteral("SUBTOTAL 5.59"),  QStringLiteral("TAX 0.45"),
                            QStringLiteral("TOTAL 6.04"),     QStringLiteral("VISA ****1234")};
    const QByteArray pdf = testsupport::makeTextPdf({{lines}, {}, {}, {}});
    // Merchant and total repeat the rules' values exactly and so stay theirs at 0.95. The tip is
    // dropped because no "1.00" is printed. The document number needs no support and is the one
    // value taken from the model.
    auto fake = std::make_shared<FakeModel>(receiptWith({{Field::merchant, model("Corner Grocery")},
                                                         {Field::total, model("6.04")},
                                                         {Field::tip, model("1")},
                                                         {Field::documentNumber, model("A-17")}}));
    const ReceiptExtractor extractor(RegionProfile::unitedStates, fake);
    const auto result = extractor.read(pdf, true);
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    // The rows read from the PDF have to reach the model unchanged and in printed order.
    EXPECT_EQ(fake->rows(), lines);

    const QByteArray dayText = day.toUtf8();
    // The fields are stored as one flat array in which a name and its value alternate, in field
    // order; the order of that array counts in the comparison, unlike the order of an object's
    // keys. The parts add up, 5.59 + 0.45 = 6.04, so nothing is capped and the notes stay empty.
    const QJsonObject expected{
        {QStringLiteral("version"), 1},
        {QStringLiteral("fields"),
         QJsonArray{QStringLiteral("merchant"), storedValue("Corner Grocery", 0.95, "rules"),
                    QStringLiteral("date"), storedValue(dayText.constData(), 0.95, "rules"),
                    QStringLiteral("subtotal"), storedValue("5.59", 0.95, "rules"), QStringLiteral("tax"),
                    storedValue("0.45", 0.95, "rules"), QStringLiteral("total"),
                    storedValue("6.04", 0.95, "rules"), QStringLiteral("paymentMethod"),
                    storedValue("card", 0.75, "rules"), QStringLiteral("cardLastFour"),
                    storedValue("1234", 0.8, "rules"), QStringLiteral("documentNumber"),
                    storedValue("A-17", 0.7, "model")}},
        {QStringLiteral("qrPayloads"), QJsonArray{}},
        {QStringLiteral("recognizedText"), lines.join(u'\n')},
        {QStringLiteral("textSource"), QStringLiteral("pdfText")},
        {QStringLiteral("notes"), QJsonArray{}},
    };
    EXPECT_EQ(storedForm(*result), expected) << QJsonDocument(storedForm(*result)).toJson().toStdString();
}

TEST(ReceiptExtractor, APictureIsRecognisedAndAnUnavailableModelNoted)
{
    ASSERT_TRUE(readerChosen);
    const QStringList lines{QStringLiteral("HARBOR HARDWARE"), QStringLiteral("NAILS 4.50"),
                            QStringLiteral("SUBTOTAL 4.50"), QStringLiteral("TAX 0.36"),
                            QStringLiteral("TOTAL 4.86")};
    const QByteArray png = testsupport::encoded(testsupport::receiptPicture(lines), "PNG");
    // The model holds a fitting answer but reports itself unavailable, so a value with source
    // "model" in the result would mean that it was asked all the same.
    auto fake = std::make_shared<FakeModel>(receiptWith({{Field::total, model("4.86")}}), false);
    const ReceiptExtractor extractor(RegionProfile::unitedStates, fake);
    const auto result = extractor.read(png, false);
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(fake->reads(), 0);

    const QJsonObject stored = storedForm(*result);
    EXPECT_EQ(stored.value(QStringLiteral("version")), 1);
    EXPECT_EQ(stored.value(QStringLiteral("textSource")), QStringLiteral("ocr"));
    EXPECT_EQ(stored.value(QStringLiteral("notes")), QJsonArray{QStringLiteral("model unavailable")});
    EXPECT_EQ(stored.value(QStringLiteral("qrPayloads")), QJsonArray{});
    const QString text = stored.value(QStringLiteral("recognizedText")).toString();
    // Only one line of the recognised text is held, which leaves room for small differences
    // elsewhere; the fields below are held exactly.
    EXPECT_TRUE(text.contains(QStringLiteral("TOTAL 4.86"))) << text.toStdString();
    // The 0.95 on subtotal, tax and total comes from the rules alone, where 4.50 + 0.36 = 4.86
    // adds up. The rows that do not add up get 0.8, 0.75 and 0.85 from the same rules.
    EXPECT_EQ(stored.value(QStringLiteral("fields")),
              (QJsonArray{QStringLiteral("merchant"), storedValue("Harbor Hardware", 0.5, "rules"),
                          QStringLiteral("subtotal"), storedValue("4.5", 0.95, "rules"),
                          QStringLiteral("tax"), storedValue("0.36", 0.95, "rules"), QStringLiteral("total"),
                          storedValue("4.86", 0.95, "rules")}))
        << QJsonDocument(stored).toJson().toStdString();
}

TEST(ReceiptExtractor, UnreadableBytesFailAsTheTextReaderFailsAndAskNoModel)
{
    ASSERT_TRUE(readerChosen);
    auto fake = std::make_shared<FakeModel>(receiptWith({{Field::total, model("1")}}));
    const ReceiptExtractor extractor(RegionProfile::unitedStates, fake);
    // Covers both empty input and bytes that are no picture; the extractor hands on the text
    // reader's failure kind instead of returning an empty receipt.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("no picture at all")}) {
        const auto result = extractor.read(bytes, false);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, TextReader::Failure::Kind::unreadable);
    }
    // The count is checked after both inputs: where reading the text fails there are no rows to
    // ask a model about, so its ready answer must not turn into a result.
    EXPECT_EQ(fake->reads(), 0);
}

} // namespace
} // namespace qb::extraction
