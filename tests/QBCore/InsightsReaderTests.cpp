// The insights reader: the facts it reads are what the receipts hold (the
// same as a fact made from the receipt object), it reads what the filter
// selects with the library's base currency, and the reports of a seeded
// library agree with an independent computation in Python over the same
// store file (data/insights_report.py).

#include "QBCore/Insights/InsightsReader.h"
#include "QBCore/Insights/InsightsReport.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Queries/ReceiptPredicates.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "StoreTest.h"

#include <algorithm>

namespace qb::core {
namespace {

using foundation::Calendar;
using foundation::Date;
using foundation::Decimal;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using testsupport::dec;

// One fixed zone serves the seeded dates, the reports' calendar and the Python script, so that a
// receipt close to midnight falls in the same month on both sides whatever zone the machine uses.
const QTimeZone zone("America/New_York");

// Noon by default, which keeps a plain date well clear of the day's borders; the large test passes
// hour 0 where it needs the exact start of a year.
Date day(int year, int month, int d, int hour = 12)
{
    return Date::fromDateTime(QDateTime(QDate(year, month, d), QTime(hour, 0), zone));
}

class InsightsReaderTest : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    ModelContext& context() { return container_->mainContext(); }

    // The deleter does nothing, so the last copy going away leaves the container alive. In return,
    // no copy may outlive container_.
    std::shared_ptr<objectstore::ModelContainer> shared()
    {
        // The reader keeps a share; the fixture owns the container.
        return std::shared_ptr<objectstore::ModelContainer>(container_.get(), [](auto*) {});
    }

    // Makes a new reader for each call. A failed read is recorded as a test failure and gives an
    // empty snapshot instead of dereferencing an error. The facts are not sorted here, so callers
    // find them by id or sort them themselves.
    InsightsSnapshot read(const ReceiptFilter& filter = ReceiptFilter())
    {
        InsightsReader reader(shared());
        auto snapshot = reader.snapshot(filter);
        EXPECT_TRUE(snapshot.ok());
        return snapshot.ok() ? *snapshot : InsightsSnapshot();
    }
};

// Each fact is compared with ReceiptFact::of for the same receipt, and then with literal values,
// since the first comparison alone would pass if both ways of making a fact shared a mistake.
TEST_F(InsightsReaderTest, aFactIsWhatTheReceiptHolds)
{
    auto meals = ReceiptCategory::make(u"Meals"_qs, u"fork.knife"_qs, u"#FF9500"_qs);
    meals->setTaxLineRaw(u"scheduleC.meals"_qs);
    meals->setDeductiblePercent(dec("50"));
    // A tax line text that names no known line: the fact must carry no tax line, and the
    // percentage, which is not set here, must read as 100.
    auto odd = ReceiptCategory::make(u"Odd"_qs, u"tag"_qs, u"#8E8E93"_qs);
    odd->setTaxLineRaw(u"scheduleC.nothing"_qs);
    auto book = Book::make(u"Travel"_qs, 2025);
    context().insert(meals);
    context().insert(odd);
    context().insert(book);

    auto dated = Receipt::make(dec("12.34"), u"EUR"_qs);
    dated->setPurchaseDate(day(2031, 1, 2));
    dated->setCategory(meals);
    dated->setBook(book);
    dated->setMerchantName(u"  Café "_qs);
    dated->setPaymentMethodRaw(u"card"_qs);
    dated->setIsBusiness(true);
    dated->setReviewStateRaw(1);
    // Has no purchase date, so its fact takes the creation date and is marked undated. The payment
    // text "cheque" must read as unknown, and review state 2, unlike 1, must not count as needing
    // review.
    auto undated = Receipt::make(dec("-3"), u"usd"_qs);
    undated->setCreatedAt(day(2020, 5, 5));
    undated->setPaymentMethodRaw(u"cheque"_qs);
    undated->setReviewStateRaw(2);
    undated->setCategory(odd);
    // Deleted, so it must not show up: three receipts are saved and two facts are expected.
    auto gone = Receipt::make(dec("99"), u"USD"_qs);
    gone->setDeletedAt(day(2025, 1, 1));
    for (const auto& receipt : {dated, undated, gone})
        context().insert(receipt);
    ASSERT_TRUE(context().save().ok());

    const InsightsSnapshot snapshot = read();
    EXPECT_EQ(snapshot.baseCurrencyCode, u"USD"_qs);
    // Stops the test on a wrong count, because the lines below index the first two facts directly.
    ASSERT_EQ(snapshot.facts.size(), 2);
    for (const auto& receipt : {dated, undated}) {
        const auto found = std::find_if(snapshot.facts.begin(), snapshot.facts.end(),
                                        [&](const ReceiptFact& f) { return f.id == receipt->id(); });
        ASSERT_NE(found, snapshot.facts.end());
        EXPECT_EQ(*found, ReceiptFact::of(*receipt));
    }
    // The facts may come in either order. If the dated receipt is at 0, the other is taken from 1,
    // and the reverse.
    const ReceiptFact& first = snapshot.facts[snapshot.facts[0].id == dated->id() ? 0 : 1];
    const ReceiptFact& second = snapshot.facts[snapshot.facts[0].id == dated->id() ? 1 : 0];
    EXPECT_TRUE(first.isDated);
    EXPECT_EQ(first.date, day(2031, 1, 2));
    EXPECT_TRUE(first.needsReview);
    EXPECT_EQ(first.category->taxLine, TaxLine::scheduleCMeals);
    EXPECT_EQ(first.book->name, u"Travel"_qs);
    // The spaces around the name are kept as stored, just as the lower-case currency code below
    // is.
    EXPECT_EQ(first.merchantName, u"  Café "_qs);
    EXPECT_FALSE(second.isDated);
    EXPECT_EQ(second.date, day(2020, 5, 5));
    EXPECT_FALSE(second.needsReview);
    EXPECT_EQ(second.paymentMethod, PaymentMethod::unknown);
    EXPECT_EQ(second.currencyCode, u"usd"_qs);
    EXPECT_FALSE(second.category->taxLine);
    EXPECT_EQ(second.category->deductiblePercent, dec("100"));
    EXPECT_FALSE(second.book);
    EXPECT_FALSE(second.merchantName);
}

TEST_F(InsightsReaderTest, theFilterChoosesTheReceiptsAndTheSettingsTheCurrency)
{
    auto book = Book::make(u"Home"_qs, std::nullopt);
    context().insert(book);
    auto inBook = Receipt::make(dec("1"), u"USD"_qs);
    inBook->setBook(book);
    context().insert(inBook);
    context().insert(Receipt::make(dec("2"), u"USD"_qs));
    // Starts from the United States profile and then moves to euros, so the expected code differs
    // both from the receipts' currency and from the dollars that a library without settings reads.
    auto settings = LibrarySettings::make(RegionProfile::unitedStates);
    settings->setBaseCurrencyCode(u"EUR"_qs);
    context().insert(settings);
    ASSERT_TRUE(context().save().ok());

    EXPECT_EQ(read().facts.size(), 2);
    const InsightsSnapshot ofBook = read(ReceiptFilter(ReceiptFilter::Scope::book(book->id()), {}, {}));
    ASSERT_EQ(ofBook.facts.size(), 1);
    EXPECT_EQ(ofBook.facts[0].id, inBook->id());
    EXPECT_EQ(ofBook.baseCurrencyCode, u"EUR"_qs);
    // A random id that belongs to no book selects nothing, yet the currency is still read: it
    // comes from the settings and not from the facts.
    const InsightsSnapshot none =
        read(ReceiptFilter(ReceiptFilter::Scope::book(QUuid::createUuid()), {}, {}));
    EXPECT_TRUE(none.facts.isEmpty());
    EXPECT_EQ(none.baseCurrencyCode, u"EUR"_qs);
}

// A search reads the receipts the filter's predicate selects, whether a
// word is found in a small field (merchant, category, amount) or only in
// a receipt's texts or custom values, for one word and for several.
TEST_F(InsightsReaderTest, aSearchReadsWhatTheFiltersPredicateSelects)
{
    auto category = ReceiptCategory::make(u"Garden Tools"_qs, u"tag"_qs, u"#8E8E93"_qs);
    context().insert(category);
    // Hands the receipt back after inserting it, so that the calls below can add notes, texts or a
    // category to it; all of that comes before the one save.
    const auto receipt = [&](const char* merchant, const char* total) {
        auto made = Receipt::make(dec(total), u"USD"_qs);
        made->setMerchantName(QString::fromUtf8(merchant));
        context().insert(made);
        return made;
    };
    receipt("Corner Café", "10");
    receipt("Bakery", "12.50")->setNotes(u"coffee for the café team"_qs);
    receipt("Bakery", "3")->setRecognizedText(u"TOTAL 3.00\nCAFE LATTE"_qs);
    receipt("Hardware", "40")->setCategory(category);
    // This deleted receipt and the next repeat merchants of live ones, so a search that overlooked
    // the deletion would return too many ids.
    receipt("Hardware", "7")->setDeletedAt(Date::now());
    receipt("Corner Café", "99")->setDeletedAt(Date::now());
    // The word "garden" is in this receipt's custom value and in the category of a Hardware
    // receipt, but in neither merchant name.
    auto valued = receipt("Station", "5");
    auto value = CustomFieldValue::make();
    value->setText(u"project garden"_qs);
    context().insert(value);
    valued->setCustomValues({value});
    receipt("Station", "8")->setNotes(u"nothing here"_qs);
    ASSERT_TRUE(context().save().ok());

    const Calendar calendar = Calendar::current().gregorianEquivalent();
    // The words cover single letters, amounts, a word found nowhere, and pairs split over fields:
    // "bakery latte" has one word in the merchant and the other in the recognised text, "corner
    // 10" one in the merchant and the other in the amount.
    for (const char* text : {"cafe", "c", "e", "garden", "12.50", "3", "bakery latte", "corner 10",
                             "bakery team", "nothing", "zzz", "a e"}) {
        SCOPED_TRACE(text);
        const ReceiptFilter filter(ReceiptFilter::Scope::all(), QString::fromUtf8(text), {});
        // The expected receipts come from a plain fetch with the filter's predicate, so the reader
        // is held to that predicate and not to a hand-written list.
        auto expected = context().fetch<Receipt>(
            FetchDescriptor::of<Receipt>(ReceiptPredicates::predicate(filter, calendar)));
        ASSERT_TRUE(expected.ok());
        QList<QUuid> want;
        for (const auto& r : *expected)
            want.append(r->id());
        QList<QUuid> got;
        for (const ReceiptFact& fact : read(filter).facts)
            got.append(fact.id);
        // Lists compare position by position and the two reads promise no common order. Sorting
        // keeps duplicates, so a receipt read twice would still be noticed.
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
    }
    // Found only through the texts: the notes and the recognised text.
    EXPECT_EQ(read(ReceiptFilter(ReceiptFilter::Scope::all(), u"latte"_qs, {})).facts.size(), 1);
    // Fixed counts are needed besides the loop, which would also pass if the fetch and the reader
    // both found nothing.
    EXPECT_EQ(read(ReceiptFilter(ReceiptFilter::Scope::all(), u"team"_qs, {})).facts.size(), 1);
}

TEST_F(InsightsReaderTest, aLibraryWithoutSettingsCountsInDollarsAndGetsNoRow)
{
    // The only receipt is in yen, which shows that the dollars expected below are not taken from
    // the receipts.
    context().insert(Receipt::make(dec("2"), u"JPY"_qs));
    ASSERT_TRUE(context().save().ok());
    EXPECT_EQ(read().baseCurrencyCode, u"USD"_qs);
    // Reading must not create the missing settings as a side effect.
    EXPECT_EQ(*context().fetchCount(FetchDescriptor::of<LibrarySettings>()), 0);
}

// The figures of every report as keyed decimal texts, the form the Python
// computation prints.
QHash<QString, QString> figures(const InsightsReport& report)
{
    QHash<QString, QString> out;
    // Currency and year lead each key, for example "USD/2025/total", so the figures of several
    // reports can be merged into one hash without overwriting each other.
    const QString prefix = report.currencyCode() + u'/' + QString::number(report.options().year) + u'/';
    // A repeated key would silently replace the earlier value, so each figure needs a key of its
    // own.
    const auto put = [&](const QString& key, const QString& value) { out.insert(prefix + key, value); };
    put(u"total"_qs, report.total().toString());
    put(u"count"_qs, QString::number(report.count()));
    put(u"undated"_qs, QString::number(report.undatedCount()));
    put(u"needsReview"_qs, QString::number(report.needsReviewCount()));
    put(u"business"_qs, report.businessTotal().toString());
    for (auto other = report.otherCurrencies().begin(); other != report.otherCurrencies().end(); ++other)
        put(u"other/"_qs + other.key(), QString::number(other.value()));
    for (const auto& month : report.months()) {
        put(u"month/%1"_qs.arg(month.month), month.total.toString());
        put(u"previous/%1"_qs.arg(month.month), month.previousYear.toString());
    }
    for (const auto& group : report.categories()) {
        put(u"category/"_qs + group.id() + u"/total"_qs, group.total.toString());
        put(u"category/"_qs + group.id() + u"/count"_qs, QString::number(group.count));
    }
    for (const auto& group : report.books()) {
        put(u"book/"_qs + group.id() + u"/total"_qs, group.total.toString());
        put(u"book/"_qs + group.id() + u"/count"_qs, QString::number(group.count));
    }
    for (const auto& method : report.paymentMethods()) {
        put(u"method/"_qs + foundation::rawValue(method.method) + u"/total"_qs, method.total.toString());
        put(u"method/"_qs + foundation::rawValue(method.method) + u"/count"_qs,
            QString::number(method.count));
    }
    const auto& tax = report.taxSummary();
    // Business and personal lines share the "tax/" prefix and are told apart by the raw value of
    // the line alone.
    for (const auto& lines : {tax.business, tax.personal}) {
        for (const auto& line : lines) {
            const QString key = u"tax/"_qs + foundation::rawValue(line.line);
            put(key + u"/count"_qs, QString::number(line.count));
            put(key + u"/spent"_qs, line.spent.toString());
            put(key + u"/deductible"_qs, line.deductible.toString());
            // A line without a single percentage is written as "mixed", a word the Python output
            // has to use as well.
            put(key + u"/percent"_qs,
                line.deductiblePercent ? line.deductiblePercent->toString() : u"mixed"_qs);
        }
    }
    put(u"tax/scheduleCTotal"_qs, tax.scheduleCTotal().toString());
    const std::pair<const char*, InsightsReport::Excluded> excluded[] = {
        {"withoutLine", tax.businessWithoutLine},
        {"personalInBusiness", tax.personalInBusinessLine},
        {"businessInPersonal", tax.businessInPersonalLine}};
    for (const auto& [name, record] : excluded) {
        put(u"excluded/"_qs + QLatin1String(name) + u"/count"_qs, QString::number(record.count));
        put(u"excluded/"_qs + QLatin1String(name) + u"/total"_qs, record.total.toString());
    }
    return out;
}

// Compares by value where the texts differ, so "12.5" equals "12.50". A text that is not a number,
// such as "mixed", matches only itself.
bool sameValue(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    const auto left = Decimal::fromString(QStringView(a));
    const auto right = Decimal::fromString(QStringView(b));
    return left && right && *left == *right;
}

// Seeds one library, builds nine reports from it (three currencies by three years), has the script
// compute the same figures from the store file, and compares the two sets of keys in both
// directions.
TEST_F(InsightsReaderTest, tenThousandReceiptsInThreeCurrenciesAgreeWithAnIndependentSum)
{
    // The fixed seed repeats the same draws on each run. Adding or moving a draw below changes all
    // the data after it.
    QRandomGenerator random(45);
    QList<std::shared_ptr<ReceiptCategory>> categories;
    const std::pair<const char*, const char*> lines[] = {{"scheduleC.meals", "50"},
                                                         {"scheduleC.supplies", "100"},
                                                         {"scheduleC.travel", "33.333"},
                                                         {"personal.medical", "100"},
                                                         {"", "100"},
                                                         {"scheduleC.bogus", "100"},
                                                         {"scheduleC.office", "75"}};
    for (const auto& [raw, percent] : lines) {
        auto category = ReceiptCategory::make(QString::fromLatin1(raw), u"tag"_qs, u"#8E8E93"_qs);
        // The empty text leaves the category without a tax line, a different case from
        // "scheduleC.bogus", which is set but names no known line.
        if (*raw)
            category->setTaxLineRaw(QString::fromLatin1(raw));
        category->setDeductiblePercent(dec(percent));
        context().insert(category);
        categories.append(category);
    }
    QList<std::shared_ptr<Book>> books;
    for (const char* name : {"2024", "2025", "Trip"}) {
        books.append(Book::make(QString::fromLatin1(name), std::nullopt));
        context().insert(books.last());
    }
    // "cheque" is read as unknown, so its receipts belong to the same payment figures as those
    // stored as "unknown".
    const QStringList methods{u"cash"_qs,  u"card"_qs,    u"bankTransfer"_qs,
                              u"other"_qs, u"unknown"_qs, u"cheque"_qs};
    const QStringList currencies{u"USD"_qs, u"EUR"_qs, u"JPY"_qs};
    // The dates run from the start of 2023 up to the start of 2026 in the test's zone, which is
    // just the three years reported below.
    const double from = day(2023, 1, 1, 0).timeIntervalSinceReferenceDate();
    const double span = day(2026, 1, 1, 0).timeIntervalSinceReferenceDate() - from;
    for (int i = 0; i < 10'000; ++i) {
        const QString currency = currencies[random.bounded(3)];
        // Whole yen; cents, some of them three digits, in the others.
        const qint64 units = static_cast<qint64>(random.bounded(500'000)) - 30'000;
        // Units run from -30,000 to 469,999, so some totals are negative. For example, 12,345
        // gives 1,234 yen, the last digit being cut off by integer division, and in the other
        // currencies 123.45 or, about one time in eight, 12.345.
        const Decimal total = currency == u"JPY"_qs
                                  ? Decimal(units / 10)
                                  : Decimal(units) / Decimal(random.bounded(8) == 0 ? 1000 : 100);
        auto receipt = Receipt::make(total, currency);
        const Date when(from + random.bounded(1.0) * span);
        // About one receipt in six stays undated and gets the drawn moment as its creation date,
        // so it still falls within the reported years.
        if (random.bounded(6) == 0)
            receipt->setCreatedAt(when);
        else
            receipt->setPurchaseDate(when);
        receipt->setPaymentMethodRaw(methods[random.bounded(methods.size())]);
        receipt->setIsBusiness(random.bounded(2) == 0);
        receipt->setReviewStateRaw(random.bounded(7) == 0 ? 1 : 0);
        if (random.bounded(5) != 0)
            receipt->setCategory(categories[random.bounded(categories.size())]);
        if (random.bounded(3) != 0)
            receipt->setBook(books[random.bounded(books.size())]);
        if (random.bounded(40) == 0)
            receipt->setDeletedAt(when);
        context().insert(receipt);
    }
    // The script reads the store file and not this context, so everything must be saved before it
    // starts.
    ASSERT_TRUE(context().save().ok());

    const InsightsSnapshot snapshot = read();
    const Calendar calendar(zone);
    QHash<QString, QString> ours;
    for (const QString& currency : currencies) {
        for (const int year : {2023, 2024, 2025}) {
            InsightsReport::Options options;
            options.year = year;
            // A fixed day later than all seeded dates, so the reports do not depend on when the
            // test runs.
            options.today = day(2030, 1, 1);
            options.calendar = calendar;
            ours.insert(figures(InsightsReport(snapshot.facts, currency, options)));
        }
    }

    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // A machine without Python fails this test; it is not skipped.
    ASSERT_FALSE(python.isEmpty()) << "python3 is needed for the independent computation";
    QProcess process;
    // The years and currencies passed here must match the loops above, or whole groups of keys
    // would exist on one side only.
    process.start(python, {QStringLiteral(QB_TEST_DATA_DIR "/insights_report.py"), storePath(),
                           QString::fromLatin1(zone.id()), u"2023,2024,2025"_qs, currencies.join(u',')});
    // Also false if the process could not start, so the exit code below is read only after a
    // finished run.
    ASSERT_TRUE(process.waitForFinished(120'000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // Output that is not a JSON object gives an empty object here, which the next check catches.
    const QJsonObject theirs = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    ASSERT_FALSE(theirs.isEmpty());

    QStringList differences;
    for (auto entry = theirs.begin(); entry != theirs.end(); ++entry) {
        // Only JSON strings are read as figures; a bare number would become an empty text and be
        // listed as a difference.
        const QString value = entry.value().toString();
        if (!ours.contains(entry.key()))
            differences.append(entry.key() + u" only in Python: "_qs + value);
        else if (!sameValue(ours.value(entry.key()), value))
            differences.append(entry.key() + u": "_qs + ours.value(entry.key()) + u" against "_qs + value);
    }
    // The first pass has compared the shared keys, so this one looks only for figures the script
    // did not print.
    for (auto entry = ours.begin(); entry != ours.end(); ++entry) {
        if (!theirs.contains(entry.key()))
            differences.append(entry.key() + u" only here: "_qs + entry.value());
    }
    // Shows at most twenty differences, as one wrong rule could change hundreds of figures.
    EXPECT_TRUE(differences.isEmpty()) << differences.mid(0, 20).join(u'\n').toStdString();
    // Enough happened for the comparison to mean something.
    EXPECT_GT(theirs.size(), 400);
}

} // namespace
} // namespace qb::core
