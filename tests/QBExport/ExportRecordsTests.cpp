// The flat record of a receipt that every exporter writes from, its tax and
// payment texts and the words reports print.

#include "QBExport/Records/ExportLabels.h"
#include "QBExport/Records/ExportReceipt.h"

#include "QBCore/Transfer/PaymentCards.h"

#include <gtest/gtest.h>

#include "ExportFixture.h"

namespace qb::exporting {
namespace {

using foundation::Decimal;
using testing::ExportStoreTest;
using testing::noon;
using testsupport::dec;

class ExportRecordTest : public ExportStoreTest {};

TEST_F(ExportRecordTest, aReceiptWithoutLinksHasAbsentNamesAndEmptyLists)
{
    auto r = receipt("12.50", "USD", std::nullopt, "Corner Cafe");
    // The receipt has no purchase date, so this is the day effectiveDate has to fall back on.
    r->setCreatedAt(noon(2025, 3, 1));
    // The second argument maps the last digits of cards to their names; it is empty here as no
    // card matters.
    const ExportReceipt record = ExportReceipt::of(*r, {});
    EXPECT_FALSE(record.categoryName.has_value());
    EXPECT_FALSE(record.bookName.has_value());
    EXPECT_FALSE(record.documentTypeName.has_value());
    EXPECT_TRUE(record.tags.isEmpty());
    EXPECT_TRUE(record.folderNames.isEmpty());
    EXPECT_TRUE(record.attachments.isEmpty());
    EXPECT_TRUE(record.customValues.isEmpty());
    EXPECT_TRUE(record.customByName.isEmpty());
    EXPECT_EQ(record.effectiveDate(), noon(2025, 3, 1));
    EXPECT_EQ(record.merchantName, QStringLiteral("Corner Cafe"));
}

TEST_F(ExportRecordTest, namesOfLinksAreCopiedAndListsSorted)
{
    auto r = receipt("10");
    r->setCategory(category("Food"));
    r->setBook(book("Travel"));
    QList<std::shared_ptr<core::ReceiptTag>> tags;
    // Tags are sorted by character code, where capitals come before small letters: B, a, b.
    for (const char* name : {"b", "B", "a"}) {
        auto tag = core::ReceiptTag::make(QString::fromLatin1(name));
        context().insert(tag);
        tags.append(tag);
    }
    r->setTags(tags);
    QList<std::shared_ptr<core::Folder>> folders;
    // Folders are sorted as people read them, without regard to case and with numbers by value. By
    // character code, Folder 10 would come before folder 2.
    for (const char* name : {"Folder 10", "folder 2", "Folder 1"}) {
        auto folder = core::Folder::make(QString::fromLatin1(name));
        context().insert(folder);
        folders.append(folder);
    }
    r->setFolders(folders);
    const ExportReceipt record = ExportReceipt::of(*r, {});
    EXPECT_EQ(record.categoryName, QStringLiteral("Food"));
    EXPECT_EQ(record.bookName, QStringLiteral("Travel"));
    EXPECT_EQ(record.tags, QStringList({u"B"_qs, u"a"_qs, u"b"_qs}));
    EXPECT_EQ(record.folderNames, QStringList({u"Folder 1"_qs, u"folder 2"_qs, u"Folder 10"_qs}));
}

TEST_F(ExportRecordTest, attachmentsComeInTheirOrderTiesAsListed)
{
    auto r = receipt("10");
    // Listed first but with the highest sort order, so it has to move to the end. The next two
    // share order 0 and must keep the order in which they are listed, which takes a stable sort.
    const auto two = attach(*r, "x", "public.jpeg", 2, "two.jpg");
    const auto first = attach(*r, "x", "com.adobe.pdf", 0);
    const auto alsoFirst = attach(*r, "x", "public.png", 0);
    const auto one = attach(*r, "x", "public.jpeg", 1);
    const ExportReceipt record = ExportReceipt::of(*r, {});
    QList<QUuid> ids;
    for (const auto& info : record.attachments)
        ids.append(info.id);
    EXPECT_EQ(ids, QList<QUuid>({first->id(), alsoFirst->id(), one->id(), two->id()}));
    EXPECT_EQ(record.attachments.last().originalFilename, QStringLiteral("two.jpg"));
    EXPECT_EQ(record.attachments.first().contentType, QStringLiteral("com.adobe.pdf"));
}

TEST_F(ExportRecordTest, customValuesAreTextsTheLatestWinsAndEmptyOnesAreLeftOut)
{
    auto r = receipt("10");
    const auto mileage = field("Mileage", core::CustomFieldKind::number);
    const auto paid = field("Reimbursable", core::CustomFieldKind::checkbox);
    const auto unset = field("Checked", core::CustomFieldKind::checkbox);
    const auto project = field("Project", core::CustomFieldKind::text);
    const auto sameName = field("Project", core::CustomFieldKind::text);
    const auto gone = field("Gone", core::CustomFieldKind::text);
    // The value of 2 January wins over that of 1 January, although the older one comes later in
    // the list. Its text loses the trailing zero: 12.50 becomes 12.5.
    value(*r, mileage, noon(2025, 1, 2))->setNumber(dec("12.50"));
    value(*r, mileage, noon(2025, 1, 1))->setNumber(dec("99"));
    // An unticked box is an answer and reads "no"; the next one has no flag at all and is left
    // out.
    value(*r, paid, noon(2025, 1, 1))->setFlag(false);
    value(*r, unset, noon(2025, 1, 1));
    value(*r, project, noon(2025, 1, 1))->setText(QStringLiteral("Older"));
    // Two fields may share a name. By id each keeps its own text, while by name there is room for
    // one, and the value modified last, on 3 January, takes it.
    value(*r, sameName, noon(2025, 1, 3))->setText(QStringLiteral("Newer"));
    auto orphan = value(*r, gone, noon(2025, 1, 1));
    orphan->setText(QStringLiteral("kept?"));
    // A value without its field has neither id nor name to be filed under, so it is dropped.
    orphan->setField(nullptr);

    const ExportReceipt record = ExportReceipt::of(*r, {});
    EXPECT_EQ(record.customValues.value(mileage->id()), QStringLiteral("12.5"));
    EXPECT_EQ(record.customValues.value(paid->id()), QStringLiteral("no"));
    EXPECT_FALSE(record.customValues.contains(unset->id()));
    EXPECT_EQ(record.customValues.value(project->id()), QStringLiteral("Older"));
    EXPECT_EQ(record.customValues.value(sameName->id()), QStringLiteral("Newer"));
    EXPECT_EQ(record.customByName.value(QStringLiteral("Project")), QStringLiteral("Newer"));
    // One each for mileage, paid, project and sameName.
    EXPECT_EQ(record.customValues.size(), 4);
}

TEST_F(ExportRecordTest, theCardNameNeedsFourDigits)
{
    const auto cards = QList<std::shared_ptr<core::PaymentCard>>{
        core::PaymentCard::make(QStringLiteral("Travel"), {QStringLiteral("1234"), QStringLiteral("0012")})};
    // The map runs from digits to the name of the card, so a receipt finds its card by the digits
    // it carries.
    const QHash<QString, QString> names = core::PaymentCards::namesByDigits(cards);
    auto r = receipt("10");
    r->setCardLastFour(QStringLiteral("1234"));
    EXPECT_EQ(ExportReceipt::of(*r, names).cardName, QStringLiteral("Travel"));
    // Two digits are too few to tell a card, so the record has no card name.
    r->setCardLastFour(QStringLiteral("12"));
    EXPECT_FALSE(ExportReceipt::of(*r, names).cardName.has_value());
    EXPECT_FALSE(ExportReceipt::of(*r, {}).cardName.has_value());
}

// An absent amount differs from "0": a tax entered as zero is an answer, while no entry leaves the
// tax to be worked out from the rate.
struct TaxCase {
    const char* total;
    const char* currency;
    std::optional<const char*> entered;
    std::optional<const char*> rate;
    std::optional<const char*> tip;
    const char* expected;
};

class ExportTaxTest : public ::testing::TestWithParam<TaxCase> {};

TEST_P(ExportTaxTest, theTaxContainedIsRoundedToTheCurrency)
{
    const TaxCase& c = GetParam();
    ExportReceipt record;
    record.total = dec(c.total);
    record.currencyCode = QString::fromLatin1(c.currency);
    // Just the amounts a case names are set; the others stay absent in the record.
    if (c.entered)
        record.taxAmountEntered = dec(*c.entered);
    if (c.rate)
        record.taxRate = dec(*c.rate);
    if (c.tip)
        record.tipAmount = dec(*c.tip);
    EXPECT_EQ(record.taxAmount(), dec(c.expected)) << c.total << " " << c.currency;
}

// An entered tax wins over the rate. Otherwise the tax is taken out of a total that includes it,
// after the tip is left off: 120 x 20 / 120 = 20, and with a tip of 12 it is 108 x 20 / 120 = 18.
// No rate gives zero. Halves are rounded up, to two digits for USD, none for JPY and three for
// BHD. Rounding halves to the even digit would give 1.00, 152 and 1.234 in the last three cases.
INSTANTIATE_TEST_SUITE_P(Cases, ExportTaxTest,
                         ::testing::Values(TaxCase{"120.00", "USD", "0", "20", {}, "0"},
                                           TaxCase{"120.00", "USD", {}, "20", {}, "20.00"},
                                           TaxCase{"120.00", "USD", {}, "20", "12.00", "18.00"},
                                           TaxCase{"120.00", "USD", {}, "0", {}, "0"},
                                           TaxCase{"120.00", "USD", {}, {}, {}, "0"},
                                           // 6.03 x 20 / 120 = 1.005
                                           TaxCase{"6.03", "USD", {}, "20", {}, "1.01"},
                                           // 915 x 20 / 120 = 152.5
                                           TaxCase{"915", "JPY", {}, "20", {}, "153"},
                                           TaxCase{"10.000", "BHD", "1.2345", {}, {}, "1.235"}));

TEST(ExportLabelsTest, paymentTextsShowCardDigitsForCardsOnly)
{
    // One record is changed step by step, so each check builds on the state before it. Name and
    // digits are shown together, then the name alone, then a general word once neither is left.
    ExportReceipt record;
    record.paymentMethod = core::PaymentMethod::card;
    record.cardName = QStringLiteral("Travel");
    record.cardLastFour = QStringLiteral("1234");
    EXPECT_EQ(record.paidWith(), QStringLiteral("Travel \u20221234"));
    record.cardLastFour.reset();
    EXPECT_EQ(record.paidWith(), QStringLiteral("Travel"));
    record.cardName.reset();
    EXPECT_EQ(record.paidWith(), QStringLiteral("Card"));
    record.paymentMethod = core::PaymentMethod::cash;
    // Digits left over on a cash payment must not show up in the text.
    record.cardLastFour = QStringLiteral("9999");
    EXPECT_EQ(record.paidWith(), QStringLiteral("Cash"));
    record.paymentMethod = core::PaymentMethod::unknown;
    EXPECT_EQ(record.paidWith(), QString());
}

TEST(ExportLabelsTest, returnStatesAndTaxLinesHaveTheirWords)
{
    EXPECT_EQ(ExportLabels::returnState(core::ReturnState::none), QString());
    EXPECT_EQ(ExportLabels::returnState(core::ReturnState::returned), QStringLiteral("Awaiting Refund"));
    EXPECT_EQ(ExportLabels::returnState(core::ReturnState::toReturn), QStringLiteral("To Return"));
    EXPECT_EQ(ExportLabels::taxLine(core::TaxLine::scheduleCMeals), QStringLiteral("Deductible meals"));
    EXPECT_EQ(ExportLabels::taxLine(core::TaxLine::medical), QStringLiteral("Medical (personal)"));
    // Goes through the whole enumeration, so a tax line added without words of its own fails here
    // by name.
    for (const core::TaxLine line : foundation::allCases<core::TaxLine>())
        EXPECT_FALSE(ExportLabels::taxLine(line).isEmpty()) << foundation::rawValue(line).toStdString();
    // An empty summary still gives its three notes, each with a count of zero and a text.
    const auto notes = ExportLabels::exclusionNotes(core::InsightsReport::TaxSummary{});
    ASSERT_EQ(notes.size(), 3);
    for (const auto& [excluded, note] : notes) {
        EXPECT_EQ(excluded.count, 0);
        EXPECT_FALSE(note.isEmpty());
    }
}

} // namespace
} // namespace qb::exporting
