// Applying read values: combining the reader's, the file name's and the
// document details' values; the document details' category and notes; which
// fields a reading writes (only unchanged ones, each in its exact read form);
// the merchant sources in the person's order; reading rules; the remembered
// merchant; and the result kept on the receipt.

#include "QBCore/Capture/FieldSnapshot.h"
#include "QBCore/Capture/ReadValues.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/ReadingRule.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Model/TaxLine.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "QtPrinting.h"
#include "StoreAssertions.h"
#include "StoreTest.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qb::core {
namespace {

using foundation::Date;
using foundation::Decimal;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using testsupport::dec;
using testsupport::succeeded;
using Field = ExtractedReceipt::Field;
using Source = ExtractedReceipt::Source;
using Value = ExtractedReceipt::Value;
using FieldValues = ReadValues::FieldValues;

// Accented letters and signs appear in these tests as UTF-8 bytes, such as \xC3\xA9 for é, and are
// decoded here. Expected texts held as std::string carry the same bytes, so they compare directly
// with toStdString().
QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The defaults stand for an ordinary reading. Tests that look at the kept value often pass another
// confidence or source, so that the expected text shows where the value came from.
Value value(const char* text, double confidence = 0.8, Source source = Source::rules)
{
    return Value{q(text), confidence, source};
}

// Answers as the readers would, simply enough to see which answer was used:
// a file name's merchant is the name without its extension, a read "USD" in
// a library kept in Canadian dollars is "CAD" unless the text says "USD".
class TestAnswers final : public ReaderAnswers {
public:
    enum class Wins { always, never, overUncertain };
    // Sets how fileNameWins() answers: the same for every value, to test one branch by itself, or
    // according to the confidence of the value read.
    Wins wins = Wins::overUncertain;

    bool fileNameWins(const FieldValues& fileNameValues, const Value& readValue) const override
    {
        // The question makes sense only when the name yielded something, so asking it with no
        // values fails the test from within this callback.
        EXPECT_FALSE(fileNameValues.empty());
        switch (wins) {
        case Wins::always:
            return true;
        case Wins::never:
            return false;
        case Wins::overUncertain:
            break;
        }
        // Uses the threshold of the code under test instead of a number of its own. A merchant
        // read at 0.4 falls below it and loses to the name, while a total at 0.9 stands.
        return readValue.confidence < ExtractedReceipt::lowConfidenceThreshold;
    }

    std::optional<QString> merchantOfFileName(const std::optional<QString>& fileName,
                                              RegionProfile region) const override
    {
        // Noted before the early return, so a call without a file name is recorded too. The method
        // is const in the interface, which is why the list is mutable.
        regions.push_back(region);
        if (!fileName)
            return std::nullopt;
        // Cuts at the first dot, not the last: "Harbour Bakery.pdf" gives "Harbour Bakery", and
        // "a.b.pdf" would give "a". A name such as ".pdf" leaves nothing and counts as no
        // merchant.
        const QString base = fileName->section(u'.', 0, 0).trimmed();
        return base.isEmpty() ? std::nullopt : std::optional<QString>(base);
    }

    QString currencyCode(const QString& readCode, const QString& presentCode,
                         QStringView recognizedText) const override
    {
        if (readCode == u"USD" && presentCode == u"CAD" && !recognizedText.contains(u"USD"))
            return presentCode;
        return readCode;
    }

    // Grows by one entry per call of merchantOfFileName(), so a test can check the region passed
    // and the number of calls at once.
    mutable std::vector<RegionProfile> regions;
};

// The fields of a result as "field=text/confidence/source" joined by spaces,
// in field order.
std::string fieldsOf(const std::optional<ExtractedReceipt>& result)
{
    // No result and a result without fields must stay apart: the first prints "nothing" and the
    // second an empty text. Two of the combine cases differ in just that.
    if (!result)
        return "nothing";
    std::string out;
    for (const auto& [field, each] : result->fields) {
        if (!out.empty())
            out += ' ';
        // QString::number() writes no trailing zeros, so 0.95 prints as 0.95 and 1.0 as 1.
        // Expected texts have to be written the same way.
        out += foundation::rawValue(field).toStdString() + '=' + each.text.toStdString() + '/' +
               QString::number(each.confidence).toStdString() + '/' +
               foundation::rawValue(each.source).toStdString();
    }
    return out;
}

// ---------------------------------------------------------------------------
// Combining, without a store

struct CombineCase {
    // Becomes part of the test's name, where GoogleTest accepts letters, digits and underscores
    // and wants no name twice.
    const char* name;
    // Empty for a reading that failed, which is not the same as a reading that found no fields.
    std::optional<ExtractedReceipt> read;
    FieldValues fromName;
    FieldValues details;
    // Says that the document details hold something besides fields, such as notes. combine() then
    // gives a result even when no field was found anywhere.
    bool detailsCarryMore;
    TestAnswers::Wins wins;
    std::string expected;
};

ExtractedReceipt readOf(FieldValues fields)
{
    ExtractedReceipt read;
    read.fields = std::move(fields);
    return read;
}

class ReadValuesCombine : public testing::TestWithParam<CombineCase> {};

TEST_P(ReadValuesCombine, fillsGapsFromTheNameAndLetsTheDetailsWin)
{
    const CombineCase& c = GetParam();
    TestAnswers readers;
    readers.wins = c.wins;
    EXPECT_EQ(fieldsOf(ReadValues::combine(c.read, c.fromName, c.details, c.detailsCarryMore, readers)),
              c.expected);
}

// The three origins give the total as 10.00 from the reader, 11.00 from the name and 12.00 from
// the details, so the amount in an expected text shows which one won.
const FieldValues nameValues = {{Field::merchant, value("Name Merchant", 0.95, Source::fileName)},
                                {Field::total, value("11.00", 0.95, Source::fileName)}};
// At 0.5 this is the least confident of the three totals, and it still wins where it is present:
// the details' precedence does not rest on confidence.
const FieldValues detailsValues = {{Field::total, value("12.00", 0.5, Source::documentDetails)}};
// One value on each side of the low confidence threshold, so that a single case shows the name
// replacing the merchant and leaving the total.
const ExtractedReceipt uncertainMerchantCertainTotal =
    readOf({{Field::merchant, value("Reader Name", 0.4)}, {Field::total, value("10.00", 0.9)}});

// The order behind these rows: the reader's values come first, the name replaces those it wins
// against and fills fields the reader lacks, and the details go over both. In the third row the
// reader has just a date and the name never wins, yet merchant and total come from the name,
// because there was no read value to replace. After a failed reading, name and details make up the
// result by themselves.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadValuesCombine,
    testing::Values(
        CombineCase{"theNameReplacesOnlyAnUncertainReadValue",
                    uncertainMerchantCertainTotal,
                    nameValues,
                    {},
                    false,
                    TestAnswers::Wins::overUncertain,
                    "merchant=Name Merchant/0.95/fileName total=10.00/0.9/rules"},
        CombineCase{"theNameReplacesEveryValueWhenItWins",
                    uncertainMerchantCertainTotal,
                    nameValues,
                    {},
                    false,
                    TestAnswers::Wins::always,
                    "merchant=Name Merchant/0.95/fileName total=11.00/0.95/fileName"},
        CombineCase{
            "theNameFillsAFieldTheReaderLacksEvenWhenItNeverWins",
            readOf({{Field::date, value("2025-03-14", 0.9)}}),
            nameValues,
            {},
            false,
            TestAnswers::Wins::never,
            "merchant=Name Merchant/0.95/fileName date=2025-03-14/0.9/rules total=11.00/0.95/fileName"},
        CombineCase{"theDetailsWinOverTheNameAndTheReader", uncertainMerchantCertainTotal, nameValues,
                    detailsValues, false, TestAnswers::Wins::always,
                    "merchant=Name Merchant/0.95/fileName total=12.00/0.5/documentDetails"},
        CombineCase{"aFailedReadingWithNothingElseGivesNothing",
                    std::nullopt,
                    {},
                    {},
                    false,
                    TestAnswers::Wins::always,
                    "nothing"},
        CombineCase{"aFailedReadingWithOnlyDetailsNotesGivesAnEmptyResult",
                    std::nullopt,
                    {},
                    {},
                    true,
                    TestAnswers::Wins::always,
                    ""},
        CombineCase{"aFailedReadingTakesTheNameWithTheDetailsOverIt", std::nullopt, nameValues, detailsValues,
                    false, TestAnswers::Wins::never,
                    "merchant=Name Merchant/0.95/fileName total=12.00/0.5/documentDetails"}),
    [](const testing::TestParamInfo<CombineCase>& info) { return std::string(info.param.name); });

// fieldsOf() prints the fields alone, so the other parts of a result are checked here: the text,
// its source, the codes and the notes.
TEST(ReadValuesCombineWhole, keepsTheReadersTextAndCodesAndStartsAFailedOneEmpty)
{
    TestAnswers readers;
    ExtractedReceipt read = readOf({{Field::total, value("10.00", 0.9)}});
    read.recognizedText = q("TOTAL 10.00");
    read.textSource = Source::ocr;
    read.qrPayloads = {q("first"), q("second")};
    read.notes = {q("blurred")};
    auto combined = ReadValues::combine(read, nameValues, {}, false, readers);
    ASSERT_TRUE(combined);
    EXPECT_EQ(combined->recognizedText, read.recognizedText);
    EXPECT_EQ(combined->textSource, read.textSource);
    EXPECT_EQ(combined->qrPayloads, read.qrPayloads);
    EXPECT_EQ(combined->notes, read.notes);

    // With no reading there is nothing to carry over, so the result holds the name's values and
    // its other parts are empty.
    combined = ReadValues::combine(std::nullopt, nameValues, {}, false, readers);
    ASSERT_TRUE(combined);
    EXPECT_FALSE(combined->recognizedText);
    EXPECT_TRUE(combined->qrPayloads.isEmpty());
    EXPECT_TRUE(combined->notes.isEmpty());
}

// ---------------------------------------------------------------------------
// With a store

class ReadValuesTest : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    // The base set-up goes first because the context is built on container_. After a failed
    // assertion here GoogleTest does not run the test body, so tests may use context() without
    // checking it.
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(container_);
        ASSERT_TRUE(settingsDir_.isValid());
        context_ = std::make_unique<ModelContext>(*container_);
    }
    // The context works on container_, so it is let go first, while the container is still there.
    void TearDown() override { context_.reset(); }

    ModelContext& context() { return *context_; }
    // A failed assertion returns from this helper alone: the calling test goes on, though it is
    // already marked as failed.
    void save() { ASSERT_TRUE(succeeded(context().save())); }

    template <typename Model>
    std::shared_ptr<Model> inserted(std::shared_ptr<Model> object)
    {
        // Puts the object into the context and hands it back for use in the same expression.
        // Storing it takes a separate save().
        context().insert(object);
        return object;
    }

    std::shared_ptr<Receipt> fresh() { return inserted(Receipt::make(Decimal(0), q("EUR"))); }

    std::shared_ptr<ReceiptCategory> category(const char* name)
    {
        return inserted(ReceiptCategory::make(q(name), q("tag"), q("#000000")));
    }

    // The caller supplies the snapshot, since it stands for the moment the receipt was queued.
    // Taken before an edit, it protects that edit; taken in the call itself, it says that nothing
    // was changed. With the default arguments no source is asked for a merchant, which leaves the
    // read name and the remembered merchant.
    void apply(const ExtractedReceipt& read, const std::shared_ptr<Receipt>& receipt,
               const FieldSnapshot& snapshot, const std::optional<QString>& fileName = std::nullopt,
               const QList<MerchantSource>& sources = {}, RegionProfile region = RegionProfile::unitedStates)
    {
        ReadValues::applyReading(read, receipt, snapshot, fileName, region, sources, readers_, context(),
                                 defaults_);
    }

    // The merchant value kept on the receipt as "text/confidence/source".
    static std::string keptMerchant(const Receipt& receipt)
    {
        // Looks at the result kept on the receipt, not at the receipt's own merchant name. The two
        // may differ, for instance when the name stands and the read one is merely kept. "none"
        // covers a missing result as well as a result without a merchant.
        const auto kept = receipt.extracted();
        if (!kept || !kept->valueForField(Field::merchant))
            return "none";
        const Value merchant = *kept->valueForField(Field::merchant);
        return merchant.text.toStdString() + '/' + QString::number(merchant.confidence).toStdString() + '/' +
               foundation::rawValue(merchant.source).toStdString();
    }

    // Has to stay above defaults_: members are initialised in the order they are declared, and the
    // settings file's path is taken from this folder.
    QTemporaryDir settingsDir_;
    // A settings file of its own for each test, so a switch set in one does not reach another. It
    // starts without values, so tests that set none see the built-in defaults.
    foundation::Defaults defaults_{settingsDir_.filePath(QStringLiteral("Settings.json"))};
    TestAnswers readers_;
    std::unique_ptr<ModelContext> context_;
};

// The receipt's readable fields, "-" for none.
std::string readableFieldsOf(const Receipt& r)
{
    // The fields are printed together, not just the one under test, so a value written to the
    // wrong field shows up too.
    const auto text = [](const std::optional<QString>& t) { return t ? t->toStdString() : std::string("-"); };
    // Decimals print without trailing zeros: a read 13.20 appears as 13.2 and 1.00 as 1 in the
    // expected texts.
    const auto amount = [](const std::optional<Decimal>& d) {
        return d ? d->toString().toStdString() : std::string("-");
    };
    std::string day = "-";
    if (const auto date = r.purchaseDate()) {
        // Split by the current calendar, the same one that builds the date in the edited cases, so
        // the day does not shift with the time zone of the machine.
        const auto parts = foundation::Calendar::current().components(*date);
        // Month and day are padded to two digits, so 2 January 2024 prints as 2024-01-02.
        day = QStringLiteral("%1-%2-%3")
                  .arg(parts.year)
                  .arg(parts.month, 2, 10, QLatin1Char('0'))
                  .arg(parts.day, 2, 10, QLatin1Char('0'))
                  .toStdString();
    }
    return "merchant=" + text(r.merchantName()) + " date=" + day +
           " total=" + r.total().toString().toStdString() + " tax=" + amount(r.taxAmountEntered()) +
           " tip=" + amount(r.tipAmount()) + " pay=" + foundation::rawValue(r.paymentMethod()).toStdString() +
           " card=" + text(r.cardLastFour()) + " taxID=" + text(r.merchantTaxID()) +
           " currency=" + r.currencyCode().toStdString();
}

// What readableFieldsOf() gives for a new receipt whose total was set to 7. A total other than 0
// is needed to tell a zero that was written from a value that was refused: "0" turns the 7 into 0,
// while "12,50" leaves it.
const std::string untouched = "merchant=- date=- total=7 tax=- tip=- pay=unknown card=- taxID=- currency=EUR";

struct ReadFormCase {
    const char* name;
    Field field;
    // The text as a reader would deliver it; whether it can be written to the field depends on its
    // form.
    const char* text;
    std::string expected;
};

class ReadValuesReadForm : public ReadValuesTest, public testing::WithParamInterface<ReadFormCase> {};

TEST_P(ReadValuesReadForm, writesAFieldOnlyInItsExactReadFormAndKeepsTheValueEither)
{
    const ReadFormCase& c = GetParam();
    auto receipt = fresh();
    receipt->setTotal(Decimal(7));
    // Taken after the total is set, so the 7 counts as the starting value and a read total may
    // replace it. Taken before, the 7 would look like the person's change.
    const FieldSnapshot snapshot = FieldSnapshot::of(*receipt);
    ExtractedReceipt read;
    read.fields[c.field] = value(c.text);
    apply(read, receipt, snapshot);
    EXPECT_EQ(readableFieldsOf(*receipt), c.expected);
    ASSERT_TRUE(receipt->extracted());
    // The kept result holds the text as it was read, also where the receipt's field stays empty
    // because the form did not fit.
    EXPECT_EQ(receipt->extracted()->fields.at(c.field).text, q(c.text)) << "kept in the result";
}

// A date must be year-month-day and name a real day: 2025-02-30 has the form but no such day
// exists. Amounts need a decimal point, so "12,50" is not taken for 12.50. A read total of zero is
// written, while zero tax and zero tip leave their fields empty. Payment methods match by exact
// spelling, so "Card" is refused where "card" passes. The card's digits are not checked, and "42x"
// goes in as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadValuesReadForm,
    testing::Values(
        ReadFormCase{
            "isoDate", Field::date, "2025-03-14",
            "merchant=- date=2025-03-14 total=7 tax=- tip=- pay=unknown card=- taxID=- currency=EUR"},
        ReadFormCase{"dayFirstDate", Field::date, "14/03/2025", untouched},
        ReadFormCase{"dateWithTime", Field::date, "2025-03-14T10:00", untouched},
        ReadFormCase{"noSuchDay", Field::date, "2025-02-30", untouched},
        ReadFormCase{"zeroTotal", Field::total, "0",
                     "merchant=- date=- total=0 tax=- tip=- pay=unknown card=- taxID=- currency=EUR"},
        ReadFormCase{"pointTotal", Field::total, "13.20",
                     "merchant=- date=- total=13.2 tax=- tip=- pay=unknown card=- taxID=- currency=EUR"},
        ReadFormCase{"commaTotal", Field::total, "12,50", untouched},
        ReadFormCase{"zeroTax", Field::tax, "0.00", untouched},
        ReadFormCase{"tax", Field::tax, "1.20",
                     "merchant=- date=- total=7 tax=1.2 tip=- pay=unknown card=- taxID=- currency=EUR"},
        ReadFormCase{"zeroTip", Field::tip, "0.00", untouched},
        ReadFormCase{"tip", Field::tip, "1.50",
                     "merchant=- date=- total=7 tax=- tip=1.5 pay=unknown card=- taxID=- currency=EUR"},
        ReadFormCase{"paymentCard", Field::paymentMethod, "card",
                     "merchant=- date=- total=7 tax=- tip=- pay=card card=- taxID=- currency=EUR"},
        ReadFormCase{"paymentBankTransfer", Field::paymentMethod, "bankTransfer",
                     "merchant=- date=- total=7 tax=- tip=- pay=bankTransfer card=- taxID=- currency=EUR"},
        ReadFormCase{"paymentCapitalCard", Field::paymentMethod, "Card", untouched},
        ReadFormCase{"cardDigitsUnchecked", Field::cardLastFour, "42x",
                     "merchant=- date=- total=7 tax=- tip=- pay=unknown card=42x taxID=- currency=EUR"},
        ReadFormCase{
            "taxID", Field::taxID, "DE123456789",
            "merchant=- date=- total=7 tax=- tip=- pay=unknown card=- taxID=DE123456789 currency=EUR"},
        ReadFormCase{"currency", Field::currency, "GBP",
                     "merchant=- date=- total=7 tax=- tip=- pay=unknown card=- taxID=- currency=GBP"},
        ReadFormCase{"documentNumberWritesNothing", Field::documentNumber, "INV-7", untouched}),
    [](const testing::TestParamInfo<ReadFormCase>& info) { return std::string(info.param.name); });

TEST_F(ReadValuesTest, theReadMerchantIsCleanedAndOneThatCleansToNothingIsNoValue)
{
    auto cleaned = fresh();
    ExtractedReceipt withSigns;
    // The bytes E2 84 A2 are the trade mark sign. Cleaning drops it and draws the two spaces
    // together, which makes "Acme Stores"; confidence and source stay as read.
    withSigns.fields[Field::merchant] = value("Acme\xE2\x84\xA2  Stores", 0.7, Source::ocr);
    apply(withSigns, cleaned, FieldSnapshot::of(*cleaned));
    EXPECT_EQ(cleaned->merchantName(), q("Acme Stores"));
    EXPECT_EQ(keptMerchant(*cleaned), "Acme Stores/0.7/ocr") << "the kept value is cleaned too";

    auto receipt = fresh();
    ExtractedReceipt read;
    // A registered sign, a space and a trade mark sign: cleaning leaves nothing, which must count
    // as no merchant and not as an empty name.
    read.fields[Field::merchant] = value("\xC2\xAE \xE2\x84\xA2");
    read.fields[Field::total] = value("3.00");
    apply(read, receipt, FieldSnapshot::of(*receipt));
    EXPECT_FALSE(receipt->merchantName());
    ASSERT_TRUE(receipt->extracted());
    // The empty merchant is dropped from the kept result as well, while the total read beside it
    // is used as usual.
    EXPECT_FALSE(receipt->extracted()->valueForField(Field::merchant));
    EXPECT_EQ(receipt->total(), dec("3"));
}

// A field the person changed after the receipt was queued.
struct EditedCase {
    const char* name;
    Field field;
    const char* read;
    // Called after the snapshot is taken, so it stands for what the person did while the receipt
    // was waiting.
    std::function<void(Receipt&)> edit;
    std::string expected;
};

class ReadValuesEdited : public ReadValuesTest, public testing::WithParamInterface<EditedCase> {};

TEST_P(ReadValuesEdited, aFieldThePersonChangedKeepsTheirValue)
{
    const EditedCase& c = GetParam();
    auto receipt = fresh();
    receipt->setTotal(Decimal(7));
    // Snapshot first, edit second: the difference between them is what marks a field as changed.
    // The other way round the edited value would be the starting value, and the reading would
    // replace it.
    const FieldSnapshot snapshot = FieldSnapshot::of(*receipt);
    c.edit(*receipt);
    const std::string edited = readableFieldsOf(*receipt);
    ExtractedReceipt read;
    // Full confidence, to show that no degree of certainty outweighs a change by the person.
    read.fields[c.field] = value(c.read, 1.0);
    apply(read, receipt, snapshot);
    EXPECT_EQ(readableFieldsOf(*receipt), c.expected);
    // The expected text pins the values, and this comparison shows that the reading left the
    // receipt exactly as the edit had.
    EXPECT_EQ(readableFieldsOf(*receipt), edited);
    ASSERT_TRUE(receipt->extracted());
    EXPECT_EQ(receipt->extracted()->fields.at(c.field).text, q(c.read)) << "the read value stays visible";
}

// The edited value in each row differs both from the new receipt's value and from the read one, so
// the expected text can come from the edit alone. For currency these are EUR at first, GBP as read
// and CHF as chosen.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadValuesEdited,
    testing::Values(
        EditedCase{"merchant", Field::merchant, "Corner Cafe",
                   [](Receipt& r) { r.setMerchantName(q("Mine")); },
                   "merchant=Mine date=- total=7 tax=- tip=- pay=unknown card=- taxID=- currency=EUR"},
        EditedCase{"date", Field::date, "2025-03-14",
                   [](Receipt& r) { r.setPurchaseDate(foundation::Calendar::current().date(2024, 1, 2)); },
                   "merchant=- date=2024-01-02 total=7 tax=- tip=- pay=unknown card=- taxID=- currency=EUR"},
        EditedCase{"total", Field::total, "13.20", [](Receipt& r) { r.setTotal(dec("12.50")); },
                   "merchant=- date=- total=12.5 tax=- tip=- pay=unknown card=- taxID=- currency=EUR"},
        EditedCase{"tax", Field::tax, "2.00", [](Receipt& r) { r.setTaxAmountEntered(dec("1.00")); },
                   "merchant=- date=- total=7 tax=1 tip=- pay=unknown card=- taxID=- currency=EUR"},
        EditedCase{"tip", Field::tip, "2.00", [](Receipt& r) { r.setTipAmount(dec("0.50")); },
                   "merchant=- date=- total=7 tax=- tip=0.5 pay=unknown card=- taxID=- currency=EUR"},
        EditedCase{"payment", Field::paymentMethod, "card",
                   [](Receipt& r) { r.setPaymentMethod(PaymentMethod::cash); },
                   "merchant=- date=- total=7 tax=- tip=- pay=cash card=- taxID=- currency=EUR"},
        EditedCase{"cardDigits", Field::cardLastFour, "4242",
                   [](Receipt& r) { r.setCardLastFour(q("1111")); },
                   "merchant=- date=- total=7 tax=- tip=- pay=unknown card=1111 taxID=- currency=EUR"},
        EditedCase{"taxID", Field::taxID, "DE1", [](Receipt& r) { r.setMerchantTaxID(q("FR2")); },
                   "merchant=- date=- total=7 tax=- tip=- pay=unknown card=- taxID=FR2 currency=EUR"},
        EditedCase{"currency", Field::currency, "GBP", [](Receipt& r) { r.setCurrencyCode(q("CHF")); },
                   "merchant=- date=- total=7 tax=- tip=- pay=unknown card=- taxID=- currency=CHF"}),
    [](const testing::TestParamInfo<EditedCase>& info) { return std::string(info.param.name); });

TEST_F(ReadValuesTest, aChangeTakenBackCountsAsUnchangedAndDecimalsCompareByValue)
{
    auto receipt = fresh();
    receipt->setTotal(dec("1.5"));
    const FieldSnapshot snapshot = FieldSnapshot::of(*receipt);
    // The total goes from 1.5 to 9 and back to 1.50, and the merchant from none to a name and back
    // to none. What counts is the final state against the snapshot, not that edits took place, so
    // both fields are open to the reading. 1.50 equals 1.5 as a number, although the texts differ.
    receipt->setTotal(dec("9"));
    receipt->setTotal(dec("1.50"));
    receipt->setMerchantName(q("Typed"));
    receipt->setMerchantName(std::nullopt);
    ExtractedReceipt read;
    read.fields[Field::total] = value("13.20");
    read.fields[Field::merchant] = value("Corner Cafe");
    apply(read, receipt, snapshot);
    EXPECT_EQ(receipt->total(), dec("13.20"));
    EXPECT_EQ(receipt->merchantName(), q("Corner Cafe"));
}

TEST_F(ReadValuesTest, withPaymentReadingOffNeitherPaymentNorDigitsChange)
{
    // One switch covers the method and the card's digits. Both are read with confidence 1, so
    // doubt about the reading cannot be what keeps them out.
    defaults_.setValue(QStringLiteral("readsPaymentMethod"), false);
    auto receipt = fresh();
    ExtractedReceipt read;
    read.fields[Field::paymentMethod] = value("card", 1.0);
    read.fields[Field::cardLastFour] = value("4242", 1.0);
    read.fields[Field::total] = value("5.00", 1.0);
    apply(read, receipt, FieldSnapshot::of(*receipt));
    EXPECT_EQ(receipt->paymentMethod(), PaymentMethod::unknown);
    EXPECT_FALSE(receipt->cardLastFour());
    EXPECT_EQ(receipt->total(), dec("5")) << "the other fields are still written";
}

TEST_F(ReadValuesTest, theCurrencyIsWhatTheReadersMakeOfTheReadCode)
{
    // The rows follow TestAnswers::currencyCode(), which needs the read code, the receipt's
    // present code and the recognized text, so they show that all three reach it. USD read on a
    // CAD receipt stays CAD when the text has just "$12", becomes USD when the text says "12 USD",
    // and EUR is taken as read.
    const struct {
        const char* name;
        const char* present;
        const char* read;
        const char* text;
        const char* expected;
    } cases[] = {
        {"a dollar in a Canadian library", "CAD", "USD", "TOTAL $12", "CAD"},
        {"the text names the US dollar", "CAD", "USD", "TOTAL 12 USD", "USD"},
        {"another currency", "CAD", "EUR", "TOTAL 12", "EUR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto receipt = fresh();
        // Set before the snapshot in the call below, so the present currency counts as unchanged
        // and may be replaced.
        receipt->setCurrencyCode(q(c.present));
        ExtractedReceipt read;
        read.fields[Field::currency] = value(c.read);
        read.recognizedText = q(c.text);
        apply(read, receipt, FieldSnapshot::of(*receipt));
        EXPECT_EQ(receipt->currencyCode(), q(c.expected));
    }
}

TEST_F(ReadValuesTest, recognizedTextAndTheFirstCodeAreTakenWhateverThePersonChanged)
{
    auto receipt = fresh();
    receipt->setRecognizedText(q("old text"));
    const FieldSnapshot snapshot = FieldSnapshot::of(*receipt);
    // Typed after the snapshot, a change that would protect a readable field. The recognized text
    // is not under that rule, so the reading replaces it.
    receipt->setRecognizedText(q("typed text"));
    ExtractedReceipt read;
    read.recognizedText = q("CORNER CAFE\nTOTAL 13.20");
    read.qrPayloads = {q("first"), q("second")};
    apply(read, receipt, snapshot);
    EXPECT_EQ(receipt->recognizedText(), read.recognizedText);
    // The receipt keeps one code, so the second of the two does not reach this field.
    EXPECT_EQ(receipt->qrPayload(), q("first"));

    // A result without them leaves both alone.
    apply(ExtractedReceipt{}, receipt, FieldSnapshot::of(*receipt));
    EXPECT_EQ(receipt->recognizedText(), read.recognizedText);
    EXPECT_EQ(receipt->qrPayload(), q("first"));
}

// ---------------------------------------------------------------------------
// The merchant name

struct SourcesCase {
    const char* name;
    // Tried in this order until one gives a name. An empty list leaves the name to the reader.
    QList<MerchantSource> sources;
    const char* readMerchant; // nullptr: none read
    Source readSource;
    const char* fileName;
    // The value of the merchantAutofill setting, which decides whether a remembered merchant may
    // rename the result.
    bool autofill;
    std::string expectedName;
    // Shows which way the name came: a source's name, a remembered merchant's and the reader's own
    // carry different confidences or origins, even where the name is the same.
    std::string expectedKept;
};

class ReadValuesSources : public ReadValuesTest, public testing::WithParamInterface<SourcesCase> {
protected:
    void SetUp() override
    {
        // Runs first, since inserted() needs the context made there.
        ReadValuesTest::SetUp();
        known_ = inserted(Merchant::make(q("Corner Caf\xC3\xA9")));
        harbour_ = inserted(Merchant::make(q("Harbour Bakery")));
        harbour_->setDefaultNotes(q("from the bakery"));
        // This rule stands first in sort order and its name is nothing but spaces. It fits the
        // test text through "espresso", so it is met before the rule for "kilowatt".
        auto spaces = inserted(ReadingRule::make(q("espresso"), q("   ")));
        spaces->setSortOrder(0);
        // The spaces around the name are there to be trimmed: where this rule applies, the
        // expected name is "Power Co".
        auto power = inserted(ReadingRule::make(q("kilowatt"), q(" Power Co ")));
        power->setSortOrder(1);
        save();
    }

    std::shared_ptr<Merchant> known_;
    std::shared_ptr<Merchant> harbour_;
};

TEST_P(ReadValuesSources, theMerchantNameFollowsTheSourcesInThePersonsOrder)
{
    const SourcesCase& c = GetParam();
    defaults_.setValue(QStringLiteral("merchantAutofill"), c.autofill);
    auto receipt = fresh();
    const FieldSnapshot snapshot = FieldSnapshot::of(*receipt);
    ExtractedReceipt read;
    // Read with 0.7, while a name from the file or from a known merchant is kept with 0.9, so the
    // number shows whether the read name was replaced.
    if (c.readMerchant)
        read.fields[Field::merchant] = value(c.readMerchant, 0.7, c.readSource);
    // The first line names the known merchant without its accent, and the other two hold the words
    // of both rules, so one text serves all the sources that look into it.
    read.recognizedText = q("Corner Cafe\none espresso 2.40\n412 kilowatt hours");
    apply(read, receipt, snapshot, c.fileName ? std::optional<QString>(q(c.fileName)) : std::nullopt,
          c.sources);
    EXPECT_EQ(receipt->merchantName().value_or(q("-")).toStdString(), c.expectedName);
    EXPECT_EQ(keptMerchant(*receipt), c.expectedKept);
}

using S = MerchantSource;

// The first source that gives a name wins, so swapping the first two rows' sources swaps the
// result. Autofill comes after that: "harbour bakery" found in the file name is kept as from the
// file name without it and as from merchant memory with it. A rule that fits but names only spaces
// gives way to the next source, not to the next rule. A merchant from the document details is not
// put to the sources, yet autofill may still rename it.
INSTANTIATE_TEST_SUITE_P(Cases, ReadValuesSources,
                         testing::Values(SourcesCase{"fileNameAsWrittenFirst",
                                                     {S::fileNameAsWritten, S::knownInText},
                                                     "CORNER CAFE",
                                                     Source::rules,
                                                     "Harbour Bakery.pdf",
                                                     true,
                                                     "Harbour Bakery",
                                                     "Harbour Bakery/0.9/fileName"},
                                         SourcesCase{"knownInTextFirstByTheReadName",
                                                     {S::knownInText, S::fileNameAsWritten},
                                                     "CORNER CAFE",
                                                     Source::rules,
                                                     "Harbour Bakery.pdf",
                                                     true,
                                                     "Corner Caf\xC3\xA9",
                                                     "Corner Caf\xC3\xA9/0.9/merchantMemory"},
                                         SourcesCase{"knownInTextByTheFirstLinesWithoutAReadName",
                                                     {S::knownInText},
                                                     nullptr,
                                                     Source::rules,
                                                     nullptr,
                                                     false,
                                                     "Corner Caf\xC3\xA9",
                                                     "Corner Caf\xC3\xA9/0.9/merchantMemory"},
                                         SourcesCase{"knownInFileNameWithoutAutofill",
                                                     {S::knownInFileName},
                                                     "Somewhere",
                                                     Source::rules,
                                                     "harbour bakery 2024-03-05.pdf",
                                                     false,
                                                     "Harbour Bakery",
                                                     "Harbour Bakery/0.9/fileName"},
                                         SourcesCase{"knownInFileNameIsRenamedByAutofill",
                                                     {S::knownInFileName},
                                                     "Somewhere",
                                                     Source::rules,
                                                     "harbour bakery 2024-03-05.pdf",
                                                     true,
                                                     "Harbour Bakery",
                                                     "Harbour Bakery/0.9/merchantMemory"},
                                         SourcesCase{"aRuleNamingOnlySpacesGivesWay",
                                                     {S::rules, S::fileNameAsWritten},
                                                     "Somewhere",
                                                     Source::rules,
                                                     "Harbour Bakery.pdf",
                                                     true,
                                                     "Harbour Bakery",
                                                     "Harbour Bakery/0.9/fileName"},
                                         SourcesCase{"noSourceNamesOneSoTheReadNameStands",
                                                     {S::knownInFileName, S::fileNameAsWritten},
                                                     "Somewhere",
                                                     Source::rules,
                                                     nullptr,
                                                     true,
                                                     "Somewhere",
                                                     "Somewhere/0.7/rules"},
                                         SourcesCase{"withoutSourcesAutofillRenamesTheReadName",
                                                     {},
                                                     "corner cafe",
                                                     Source::model,
                                                     "Harbour Bakery.pdf",
                                                     true,
                                                     "Corner Caf\xC3\xA9",
                                                     "Corner Caf\xC3\xA9/0.9/merchantMemory"},
                                         SourcesCase{"documentDetailsSkipTheSourcesButAutofillRenames",
                                                     {S::fileNameAsWritten},
                                                     "corner cafe",
                                                     Source::documentDetails,
                                                     "Harbour Bakery.pdf",
                                                     true,
                                                     "Corner Caf\xC3\xA9",
                                                     "Corner Caf\xC3\xA9/0.9/merchantMemory"},
                                         SourcesCase{"documentDetailsStandWithoutAutofill",
                                                     {S::fileNameAsWritten},
                                                     "corner cafe",
                                                     Source::documentDetails,
                                                     "Harbour Bakery.pdf",
                                                     false,
                                                     "corner cafe",
                                                     "corner cafe/0.7/documentDetails"}),
                         [](const testing::TestParamInfo<SourcesCase>& info) {
                             return std::string(info.param.name);
                         });

using ReadValuesRenaming = ReadValuesSources;

// Uses the merchants and rules of the sources fixture under a second name, so that this plain test
// has a suite of its own. It runs without a parameter, so GetParam() must not be called here.
TEST_F(ReadValuesRenaming, theRememberedMerchantRenamesOnlyWhatAKnownMerchantOrTheReaderNamed)
{
    // The read tax ID is another merchant's: autofill finds that one first.
    auto taxed = inserted(Merchant::make(q("Stadtwerke")));
    // Written with spaces, while the read tax ID below has none. The two have to match all the
    // same.
    taxed->setTaxID(q("DE 811 569 869"));
    save();
    // A name found among known merchants, or given by the reader, is replaced by that of the
    // merchant with the read tax ID. A file name taken as written and a rule's name keep their
    // wording, since they say what the name should be. The rule's name is kept with confidence 1.
    const struct {
        const char* name;
        QList<MerchantSource> sources;
        std::string expectedName;
        std::string expectedKept;
    } cases[] = {
        {"known in the text", {S::knownInText}, "Stadtwerke", "Stadtwerke/0.9/merchantMemory"},
        {"known in the file name", {S::knownInFileName}, "Stadtwerke", "Stadtwerke/0.9/merchantMemory"},
        {"the file name as written", {S::fileNameAsWritten}, "harbour bakery", "harbour bakery/0.9/fileName"},
        {"a rule", {S::rules}, "Power Co", "Power Co/1/userRule"},
        {"the reader", {}, "Stadtwerke", "Stadtwerke/0.9/merchantMemory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto receipt = fresh();
        ExtractedReceipt read;
        read.fields[Field::merchant] = value("Somewhere");
        read.fields[Field::taxID] = value("DE811569869");
        // No "espresso" in this text, so the rule that names only spaces does not fit and the one
        // for "kilowatt" applies.
        read.recognizedText = q("Corner Cafe\n412 kilowatt hours");
        apply(read, receipt, FieldSnapshot::of(*receipt), q("harbour bakery.pdf"), c.sources);
        EXPECT_EQ(receipt->merchantName().value_or(q("-")).toStdString(), c.expectedName);
        EXPECT_EQ(keptMerchant(*receipt), c.expectedKept);
        EXPECT_EQ(receipt->merchant(), taxed) << "whatever the name, the remembered merchant is linked";
    }
}

TEST_F(ReadValuesTest, theFileNameIsReadInTheLibrarysRegion)
{
    auto receipt = fresh();
    // Spain is not the default of apply(), so a region that was not passed on would show.
    apply(ExtractedReceipt{}, receipt, FieldSnapshot::of(*receipt), q("Harbour Bakery.pdf"),
          {MerchantSource::fileNameAsWritten}, RegionProfile::spain);
    // Equal to a list of one, which also means that the file name was read a single time.
    EXPECT_EQ(readers_.regions, std::vector<RegionProfile>{RegionProfile::spain});
    EXPECT_EQ(receipt->merchantName(), q("Harbour Bakery"));
}

TEST_F(ReadValuesTest, aNameFromTheFileAsWrittenTakesTheMerchantsDefaultsButKeepsItsSpelling)
{
    auto known = inserted(Merchant::make(q("Corner Caf\xC3\xA9")));
    auto meals = category("Meals");
    known->setDefaultCategory(meals);
    save();
    auto receipt = fresh();
    // The name is cut to "corner cafe", which finds the known merchant despite its case and
    // missing accent. merchantAutofill is not set here, so the link and category show that it is
    // on unless switched off.
    apply(ExtractedReceipt{}, receipt, FieldSnapshot::of(*receipt), q("corner cafe.pdf"),
          {MerchantSource::fileNameAsWritten});
    // The link does not rename: the name keeps the file's spelling, and the kept value names the
    // file as its origin.
    EXPECT_EQ(receipt->merchantName(), q("corner cafe"));
    EXPECT_EQ(receipt->merchant(), known);
    EXPECT_EQ(receipt->category(), meals);
    EXPECT_EQ(keptMerchant(*receipt), "corner cafe/0.9/fileName");
}

TEST_F(ReadValuesTest, aRulesNameIsLinkedToItsMerchantAndNeverRenamed)
{
    // No merchant of this name exists beforehand, so the one linked below has to come from
    // applying the rule.
    inserted(ReadingRule::make(q("kilowatt"), q(" Power Co ")));
    save();
    auto receipt = fresh();
    ExtractedReceipt read;
    read.fields[Field::merchant] = value("CITY POWER");
    read.recognizedText = q("412 kilowatt hours");
    apply(read, receipt, FieldSnapshot::of(*receipt), std::nullopt, {MerchantSource::rules});
    EXPECT_EQ(receipt->merchantName(), q("Power Co"));
    ASSERT_TRUE(receipt->merchant()) << "a merchant of the rule's name is made and linked";
    // The new merchant carries the trimmed name, the same as the receipt, and not the rule's text
    // with its spaces.
    EXPECT_EQ(receipt->merchant()->name(), q("Power Co"));
    EXPECT_EQ(keptMerchant(*receipt), "Power Co/1/userRule");
}

TEST_F(ReadValuesTest, aMerchantNameThePersonTypedOrABillsNameStandsAndNoSourceIsAsked)
{
    auto bills = inserted(Merchant::make(q("City Power")));
    // Together with the bill period set below, a merchant that repeats makes the receipt one of
    // its bills.
    bills->setRepeatMonths(1);
    auto typed = fresh();
    // This receipt is protected by the ordinary rule: its name is typed after the snapshot and so
    // differs from it.
    const FieldSnapshot typedSnapshot = FieldSnapshot::of(*typed);
    typed->setMerchantName(q("Typed"));
    auto billed = fresh();
    billed->setMerchant(bills);
    billed->setMerchantName(q("City Power"));
    billed->setBillPeriod(q("2026-11"));
    // Taken after the name is set, so by the snapshot the name is unchanged. What keeps it is that
    // the receipt belongs to a bill.
    const FieldSnapshot billedSnapshot = FieldSnapshot::of(*billed);
    // A merchant that does not repeat: the period alone files it under no bill.
    auto once = inserted(Merchant::make(q("One Off")));
    auto notBilled = fresh();
    notBilled->setMerchant(once);
    notBilled->setMerchantName(q("One Off"));
    notBilled->setBillPeriod(q("2026-11"));
    // The same order of steps as for the bill, which leaves the merchant's repeating as the
    // difference between the two receipts.
    const FieldSnapshot notBilledSnapshot = FieldSnapshot::of(*notBilled);

    ExtractedReceipt read;
    read.fields[Field::merchant] = value("Somebody Else");
    read.fields[Field::total] = value("61.30");
    const QList<MerchantSource> sources = {MerchantSource::fileNameAsWritten};
    apply(read, typed, typedSnapshot, q("Harbour Bakery.pdf"), sources);
    apply(read, billed, billedSnapshot, q("Harbour Bakery.pdf"), sources);
    apply(read, notBilled, notBilledSnapshot, q("Harbour Bakery.pdf"), sources);

    EXPECT_EQ(typed->merchantName(), q("Typed"));
    EXPECT_EQ(billed->merchantName(), q("City Power"));
    EXPECT_EQ(billed->total(), dec("61.30")) << "the bill's other fields are still filled in";
    // The reader's merchant is kept in the result although it was not used. It is the read name
    // and not the one in the file name, which shows that the sources were not asked.
    EXPECT_EQ(keptMerchant(*billed), "Somebody Else/0.8/rules");
    // Neither edited nor part of a bill, so the file name replaces the earlier name.
    EXPECT_EQ(notBilled->merchantName(), q("Harbour Bakery"));
}

// ---------------------------------------------------------------------------
// Reading rules and the remembered merchant

TEST_F(ReadValuesTest, aRulesCategoryAndBookFillOnlyWhatThePersonLeftAlone)
{
    auto chosen = category("Chosen");
    auto ruled = category("Ruled");
    auto chosenBook = inserted(Book::make(q("Chosen book"), std::nullopt));
    auto ruledBook = inserted(Book::make(q("Ruled book"), std::nullopt));
    // Without a name the rule still sorts the receipt: it applies through the category and book
    // set on it and leaves the merchant alone.
    auto rule = inserted(ReadingRule::make(q("kilowatt"), std::nullopt));
    rule->setCategoryID(ruled->id());
    rule->setBookID(ruledBook->id());
    save();
    ExtractedReceipt read;
    read.recognizedText = q("412 kilowatt hours");

    // All four combinations, because category and book are protected separately: changing one must
    // not keep the rule from filling the other.
    const struct {
        const char* name;
        bool changeCategory;
        bool changeBook;
        const char* expectedCategory;
        const char* expectedBook;
    } cases[] = {
        {"neither changed", false, false, "Ruled", "Ruled book"},
        {"category changed", true, false, "Chosen", "Ruled book"},
        {"book changed", false, true, "Ruled", "Chosen book"},
        {"both changed", true, true, "Chosen", "Chosen book"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto receipt = fresh();
        const FieldSnapshot snapshot = FieldSnapshot::of(*receipt);
        // Made after the snapshot, which is what turns the choice into the person's change.
        if (c.changeCategory)
            receipt->setCategory(chosen);
        if (c.changeBook)
            receipt->setBook(chosenBook);
        apply(read, receipt, snapshot, std::nullopt, {MerchantSource::rules});
        ASSERT_TRUE(receipt->category());
        ASSERT_TRUE(receipt->book());
        EXPECT_EQ(receipt->category()->name(), q(c.expectedCategory));
        EXPECT_EQ(receipt->book()->name(), q(c.expectedBook));
        EXPECT_FALSE(receipt->merchantName()) << "a rule without a name names nothing";
    }

    // Without rules among the sources no rule is looked up at all.
    auto other = fresh();
    // The text still fits the rule, so category and book stay empty just because rules are not
    // among the sources.
    apply(read, other, FieldSnapshot::of(*other), std::nullopt,
          {MerchantSource::knownInText, MerchantSource::fileNameAsWritten});
    EXPECT_EQ(other->category(), nullptr);
    EXPECT_EQ(other->book(), nullptr);
}

TEST_F(ReadValuesTest, theRememberedMerchantFillsWhatIsMissingAndItsBusinessFlagOnlyWhenUnchanged)
{
    auto meals = category("Meals");
    auto known = inserted(Merchant::make(q("Corner Caf\xC3\xA9")));
    known->setTaxID(q("DE 123"));
    known->setDefaultCategory(meals);
    known->setDefaultNotes(q("coffee"));
    // Takes effect when the total is zero, as it is after the reading below writes a "0".
    known->setDefaultAmount(dec("4.20"));
    known->setDefaultIsBusiness(true);
    save();
    ExtractedReceipt read;
    // Differs from the stored name in case and accent. It must find the merchant all the same and
    // then take on that merchant's spelling.
    read.fields[Field::merchant] = value("CORNER CAFE");
    read.fields[Field::total] = value("0");

    auto receipt = fresh();
    apply(read, receipt, FieldSnapshot::of(*receipt));
    EXPECT_EQ(receipt->merchant(), known);
    EXPECT_EQ(receipt->merchantName(), q("Corner Caf\xC3\xA9"));
    EXPECT_EQ(receipt->merchantTaxID(), q("DE 123"));
    EXPECT_EQ(receipt->category(), meals);
    EXPECT_EQ(receipt->notes(), q("coffee"));
    EXPECT_EQ(receipt->total(), dec("4.20")) << "a read zero total is filled from the merchant";
    EXPECT_TRUE(receipt->isBusiness());

    auto personal = fresh();
    const FieldSnapshot snapshot = FieldSnapshot::of(*personal);
    // Set and taken back, so the receipt equals its snapshot again and the flag is open to the
    // merchant's default.
    personal->setIsBusiness(true);
    personal->setIsBusiness(false);
    apply(read, personal, snapshot);
    EXPECT_TRUE(personal->isBusiness()) << "taken back counts as unchanged, so the merchant's flag applies";

    auto chosen = fresh();
    const FieldSnapshot chosenSnapshot = FieldSnapshot::of(*chosen);
    chosen->setIsBusiness(true);
    // Turned to the opposite of what the person chose. With true on both sides the test could not
    // tell whose value stood.
    known->setDefaultIsBusiness(false);
    apply(read, chosen, chosenSnapshot);
    EXPECT_TRUE(chosen->isBusiness()) << "the person's flag stands";

    // The same reading without autofill leaves the read name, no linked merchant and a total of 0,
    // which shows that the values above came from the remembered merchant.
    defaults_.setValue(QStringLiteral("merchantAutofill"), false);
    auto without = fresh();
    apply(read, without, FieldSnapshot::of(*without));
    EXPECT_EQ(without->merchant(), nullptr);
    EXPECT_EQ(without->merchantName(), q("CORNER CAFE"));
    EXPECT_EQ(without->total(), dec("0"));
}

TEST_F(ReadValuesTest, theRememberedMerchantIsFoundByTaxIDAndAFailedLookupChangesNothing)
{
    auto known = inserted(Merchant::make(q("Stadtwerke")));
    known->setTaxID(q("DE 811 569 869"));
    save();
    ExtractedReceipt read;
    // Has nothing in common with the stored name, so the tax ID alone can lead to the merchant.
    read.fields[Field::merchant] = value("SWM Versorgung");
    read.fields[Field::taxID] = value("DE811569869");
    auto receipt = fresh();
    apply(read, receipt, FieldSnapshot::of(*receipt));
    EXPECT_EQ(receipt->merchant(), known);
    EXPECT_EQ(receipt->merchantName(), q("Stadtwerke"));

    // Removes the merchants' table through a connection of its own, so that looking up merchants
    // fails from here on. It comes after the first half, which needs the table.
    auto connection = container_->connect();
    ASSERT_TRUE(connection.ok());
    ASSERT_TRUE(succeeded((*connection)->execute(QStringLiteral("DROP TABLE ZMERCHANT;"))));
    // A new context, so merchants already loaded in the fixture's context cannot stand in for the
    // failed lookup. applyReading() is called directly below because apply() would use the
    // fixture's one.
    ModelContext failing(*container_);
    auto other = Receipt::make(Decimal(0), q("EUR"));
    failing.insert(other);
    ReadValues::applyReading(
        read, other, FieldSnapshot::of(*other), q("Harbour Bakery.pdf"), RegionProfile::unitedStates,
        {MerchantSource::knownInText, MerchantSource::fileNameAsWritten}, readers_, failing, defaults_);
    EXPECT_EQ(other->merchantName(), q("Harbour Bakery"))
        << "a source that cannot look gives way to the next";
    // Linking needs the same lookup, so no merchant is set, and the reading still finishes with a
    // name.
    EXPECT_EQ(other->merchant(), nullptr);
}

// ---------------------------------------------------------------------------
// Document details

TEST_F(ReadValuesTest, documentDetailsNotesGoFirstOnce)
{
    // The details' text goes on a line above the person's trimmed notes, and notes of white space
    // alone count as none. Text that is there already is not added again, but the comparison minds
    // case, so "lunch with client" does not stop "Lunch with client". The details' own text is not
    // trimmed: " Lunch " keeps both spaces.
    const struct {
        const char* name;
        std::optional<QString> present;
        const char* details;
        std::optional<QString> expected;
    } cases[] = {
        {"none yet", std::nullopt, "Lunch with client", q("Lunch with client")},
        {"white space only", q(" \n "), "Lunch with client", q("Lunch with client")},
        {"before the trimmed notes", q("  paid cash\n"), "Lunch with client",
         q("Lunch with client\npaid cash")},
        {"already there", q("Lunch with client\npaid cash"), "Lunch with client",
         q("Lunch with client\npaid cash")},
        {"case counts", q("lunch with client"), "Lunch with client",
         q("Lunch with client\nlunch with client")},
        {"used untrimmed", q("paid cash"), " Lunch ", q(" Lunch \npaid cash")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto receipt = fresh();
        receipt->setNotes(c.present);
        // Notes are not part of a snapshot, so it cannot protect them. That is why the person's
        // text is kept below the new line instead of being replaced, and why text already present
        // is not repeated.
        ReadValues::applyDocumentDetails(std::nullopt, q(c.details), *receipt, FieldSnapshot::of(*receipt),
                                         context());
        EXPECT_EQ(receipt->notes(), c.expected);
    }
}

TEST_F(ReadValuesTest, documentDetailsNameAnExistingCategoryWhileThePersonLeftItAlone)
{
    // The escape ends before the s because s is no hexadecimal digit. A letter from a to f in its
    // place would be read as part of the escape and would need a split literal.
    auto meals = category("Caf\xC3\xA9s");
    auto travel = category("Travel");
    save();
    // A failed fetch gives -1, which no real count can be.
    const auto categoriesNow = [&] {
        auto all = context().fetch<ReceiptCategory>(FetchDescriptor::of<ReceiptCategory>());
        return all.ok() ? all->size() : -1;
    };
    const auto before = categoriesNow();

    auto receipt = fresh();
    ReadValues::applyDocumentDetails(q("CAFES"), std::nullopt, *receipt, FieldSnapshot::of(*receipt),
                                     context());
    EXPECT_EQ(receipt->category(), meals) << "case and diacritics are ignored";

    auto unknown = fresh();
    // Set before the snapshot in the call below, so Travel is open to change. It stays because no
    // category is called Groceries, not because it is protected.
    unknown->setCategory(travel);
    ReadValues::applyDocumentDetails(q("Groceries"), std::nullopt, *unknown, FieldSnapshot::of(*unknown),
                                     context());
    EXPECT_EQ(unknown->category(), travel);
    EXPECT_EQ(categoriesNow(), before) << "no category is made";

    auto chosen = fresh();
    const FieldSnapshot snapshot = FieldSnapshot::of(*chosen);
    // Here the choice follows the snapshot. The details name a category that exists, and the
    // person's own still stands.
    chosen->setCategory(travel);
    ReadValues::applyDocumentDetails(q("Caf\xC3\xA9s"), std::nullopt, *chosen, snapshot, context());
    EXPECT_EQ(chosen->category(), travel);
}

TEST_F(ReadValuesTest, aDocumentDetailsCategoryIsAChangeSoTheRulesCategoryWaits)
{
    auto meals = category("Meals");
    auto ruled = category("Ruled");
    auto rule = inserted(ReadingRule::make(q("kilowatt"), std::nullopt));
    rule->setCategoryID(ruled->id());
    save();
    auto receipt = fresh();
    // One snapshot serves both calls, and the details have to go first. The category they set then
    // differs from the snapshot, just as a person's choice would, and that keeps the rule's
    // category out. With a new snapshot between the calls, Meals would be the starting value and
    // the rule could replace it.
    const FieldSnapshot snapshot = FieldSnapshot::of(*receipt);
    ReadValues::applyDocumentDetails(q("meals"), std::nullopt, *receipt, snapshot, context());
    ExtractedReceipt read;
    read.recognizedText = q("412 kilowatt hours");
    apply(read, receipt, snapshot, std::nullopt, {MerchantSource::rules});
    EXPECT_EQ(receipt->category(), meals);
}

// ---------------------------------------------------------------------------
// The snapshot

TEST_F(ReadValuesTest, aSnapshotHoldsTheReadableFieldsOfItsReceipt)
{
    auto book = inserted(Book::make(q("Household"), std::nullopt));
    auto meals = category("Meals");
    auto receipt = fresh();
    receipt->setMerchantName(q("Corner Cafe"));
    receipt->setTotal(dec("12.50"));
    receipt->setTaxAmountEntered(dec("1.00"));
    receipt->setTipAmount(dec("2"));
    receipt->setPaymentMethod(PaymentMethod::card);
    receipt->setCardLastFour(q("4242"));
    receipt->setMerchantTaxID(q("DE1"));
    receipt->setIsBusiness(true);
    receipt->setCategory(meals);
    receipt->setBook(book);
    receipt->setNotes(q("not a readable field"));
    const FieldSnapshot snapshot = FieldSnapshot::of(*receipt);
    // The snapshot's texts are compared as they were set, while the amounts are written with other
    // decimals than above, 12.5 for 12.50 and 2.00 for 2, since their value is what counts.
    EXPECT_EQ(snapshot.merchantName, q("Corner Cafe"));
    EXPECT_EQ(snapshot.total, dec("12.5"));
    EXPECT_EQ(snapshot.taxAmount, dec("1"));
    EXPECT_EQ(snapshot.tip, dec("2.00"));
    EXPECT_EQ(snapshot.paymentMethod, PaymentMethod::card);
    EXPECT_EQ(snapshot.cardLastFour, q("4242"));
    EXPECT_EQ(snapshot.taxID, q("DE1"));
    EXPECT_TRUE(snapshot.isBusiness);
    EXPECT_EQ(snapshot.currencyCode, q("EUR"));
    // The links are held as identifiers, which is enough to tell whether the receipt was filed
    // elsewhere in the meantime.
    EXPECT_EQ(snapshot.categoryID, meals->id());
    EXPECT_EQ(snapshot.bookID, book->id());

    receipt->setNotes(q("changed"));
    EXPECT_EQ(FieldSnapshot::of(*receipt), snapshot) << "notes have no snapshot";
    receipt->setTotal(dec("12.5"));
    EXPECT_EQ(FieldSnapshot::of(*receipt), snapshot) << "decimals compare by value";
    // Differs in case alone and still counts as a change, so a person who merely corrects capitals
    // keeps that correction when a reading is applied.
    receipt->setMerchantName(q("corner cafe"));
    EXPECT_NE(FieldSnapshot::of(*receipt), snapshot) << "texts compare exactly";
}

} // namespace
} // namespace qb::core
