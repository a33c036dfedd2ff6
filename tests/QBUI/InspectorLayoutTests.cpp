// The receipt editor's field layout, visibility, names, reading status and
// the small pieces its rows share; pure functions and plain values.

#include "QBUI/Inspector/EditorFieldRows.h"
#include "QBUI/Inspector/FieldArrangement.h"
#include "QBUI/Inspector/FieldIdentity.h"
#include "QBUI/Inspector/FieldLayout.h"
#include "QBUI/Inspector/ReadingStatus.h"
#include "QBUI/Inspector/ReceiptEditor.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Uuid.h"

#include "SheetFixture.h"

#include <QTest>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

using namespace Qt::StringLiterals;
using core::ExtractedReceipt;
using core::Receipt;
using Field = ExtractedReceipt::Field;
using Banner = ReadingStatus::Banner;

// The blocks as "image" and the keys of each field block joined by ",".
QStringList rendered(const QList<FieldBlock>& blocks)
{
    QStringList texts;
    for (const FieldBlock& block : blocks) {
        // An image block is told by its flag alone; its field list is not looked at.
        if (block.isImage) {
            texts << QStringLiteral("image");
            continue;
        }
        QStringList keys;
        for (const InspectorField& entry : block.fields)
            keys << entry.key();
        texts << keys.join(u',');
    }
    return texts;
}

// Turns the plain literals of a case table into the list type that `rendered` returns, so that the
// two can be compared directly.
QStringList texts(const std::vector<const char*>& list)
{
    QStringList result;
    for (const char* text : list)
        result << QString::fromUtf8(text);
    return result;
}

QStringList keys(const QList<InspectorField>& fields)
{
    QStringList texts;
    for (const InspectorField& entry : fields)
        texts << entry.key();
    return texts;
}

// A library with document types, nothing hidden, reimbursements and
// returns shown, in Greece: every built-in field shows.
FieldArrangement everything()
{
    // No document type is set, so the `...WithoutType` settings decide order, hidden keys and
    // names until a test assigns one. Greece matters because the tax ID shows there even when the
    // merchant has none.
    FieldArrangement arrangement;
    arrangement.libraryHasDocumentTypes = true;
    arrangement.showsReimbursements = true;
    arrangement.showsReturns = true;
    arrangement.region = core::RegionProfile::greece;
    return arrangement;
}

// A field the stored order leaves out goes behind the field before it in the default order. With
// "total,merchant", tip follows total and the rest up to warranty follows tip, while date follows
// merchant to the very end. With the image stored late, documentType goes there too, as the image
// is its default predecessor.
TEST(FieldLayoutTest, storedOrdersKeepEveryFieldBesideItsDefaultNeighbours)
{
    // The default dividers apply only while the stored text names no field: "merchant,total" gives
    // one long block, but "name.total=Sum" alone still gives the default ones. In the malformed
    // row "divider." has no id and is dropped, while "divider.x" cuts between date, which was
    // pulled in behind merchant, and total. Dividers at the start or next to the image leave no
    // empty block.
    const struct {
        const char* label;
        std::optional<QString> order;
        std::vector<const char*> blocks;
    } cases[] = {
        {"no order: the default blocks",
         std::nullopt,
         {"image", "documentType,merchant,date,total", "tip,tax", "category,book,business",
          "paidWith,payBy,reimbursement,returns", "receiptNumber,taxID,notes,tags,warranty"}},
        {"merchant and total: no dividers",
         QStringLiteral("merchant,total"),
         {"image", "documentType,merchant,date,total,tip,tax,category,book,business,paidWith,payBy,"
                   "reimbursement,returns,receiptNumber,taxID,notes,tags,warranty"}},
        {"total before merchant",
         QStringLiteral("total,merchant"),
         {"image", "documentType,total,tip,tax,category,book,business,paidWith,payBy,reimbursement,returns,"
                   "receiptNumber,taxID,notes,tags,warranty,merchant,date"}},
        {"malformed keys are skipped, a divider with an id cuts",
         QStringLiteral("merchant,divider.,custom.nope,subtotal,divider.x,total"),
         {"image", "documentType,merchant,date",
          "total,tip,tax,category,book,business,paidWith,payBy,"
          "reimbursement,returns,receiptNumber,taxID,notes,tags,warranty"}},
        {"image late: fields it does not name follow their default neighbours, no empty block",
         QStringLiteral("divider.a,merchant,divider.b,image,divider.c"),
         {"merchant,date,total,tip,tax,category,book,business,paidWith,payBy,reimbursement,returns,"
          "receiptNumber,taxID,notes,tags,warranty",
          "image", "documentType"}},
        {"name entries are no fields",
         QStringLiteral("name.total=Sum"),
         {"image", "documentType,merchant,date,total", "tip,tax", "category,book,business",
          "paidWith,payBy,reimbursement,returns", "receiptNumber,taxID,notes,tags,warranty"}},
    };
    for (const auto& test : cases) {
        // Each row starts from a fresh arrangement, so no stored order carries over to the next
        // one.
        FieldArrangement arrangement = everything();
        arrangement.orderWithoutType = test.order;
        EXPECT_EQ(rendered(arrangement.blocks()), texts(test.blocks)) << test.label;
    }
}

TEST(FieldLayoutTest, customFieldsFormTheirOwnBlockAfterTheTotal)
{
    const QUuid first = foundation::uuid::make();
    const QUuid second = foundation::uuid::make();
    const auto layout = FieldLayout::inspectorFields({}, {first, second});
    // An empty order means the default layout, and `false` keeps its dividers. Block 0 is the
    // image and block 1 ends with total, which puts the custom fields in block 2.
    const auto blocks = FieldLayout::splitIntoBlocks(layout, false);
    // Stops the test before `blocks[2]` is read from a list that is too short.
    ASSERT_GE(blocks.size(), 4);
    EXPECT_EQ(rendered({blocks[2]}),
              QStringList{InspectorField::custom(first).key() + u',' + InspectorField::custom(second).key()});
    EXPECT_EQ(InspectorField::custom(first).key(),
              QStringLiteral("custom.") + foundation::uuid::toString(first));
    // A stored order that names neither still shows both, after the total.
    const auto stored = keys(FieldLayout::inspectorFields({QStringLiteral("total")}, {first, second}));
    // The first custom field must stand directly behind total, at its index plus 1, just as a
    // built-in field follows its default neighbour.
    EXPECT_EQ(stored.indexOf(InspectorField::custom(first).key()),
              stored.indexOf(QStringLiteral("total")) + 1);
    // Passing `true` ignores the dividers. The image still stands alone, so two blocks remain
    // however many dividers the layout holds.
    EXPECT_EQ(FieldLayout::splitIntoBlocks(layout, true).size(), 2)
        << "ignored dividers leave image and fields";
}

class FieldArrangementTest : public testsupport::SheetFixture {};

TEST_F(FieldArrangementTest, theEditorsOwnRulesComeOnTopOfTheLayout)
{
    using Change = std::function<void(FieldArrangement&)>;
    // Each change is applied to `everything()`, where all built-in fields show. A row with an
    // empty change therefore checks that starting point, and the other rows show what a single
    // setting does to it.
    const struct {
        const char* label;
        Change change;
        QString key;
        bool shown;
    } cases[] = {
        {"type field without document types", [](auto& a) { a.libraryHasDocumentTypes = false; },
         QStringLiteral("documentType"), false},
        {"type field with one", [](auto&) {}, QStringLiteral("documentType"), true},
        {"returns off", [](auto& a) { a.showsReturns = false; }, QStringLiteral("returns"), false},
        {"returns on but hidden", [](auto& a) { a.hiddenWithoutType = QStringLiteral("tip,returns"); },
         QStringLiteral("returns"), false},
        {"reimbursement off", [](auto& a) { a.showsReimbursements = false; }, QStringLiteral("reimbursement"),
         false},
        {"tax ID in Greece", [](auto&) {}, QStringLiteral("taxID"), true},
        {"tax ID hidden in Greece", [](auto& a) { a.hiddenWithoutType = QStringLiteral("taxID"); },
         QStringLiteral("taxID"), false},
        {"tax ID elsewhere without one", [](auto& a) { a.region = core::RegionProfile::unitedStates; },
         QStringLiteral("taxID"), false},
        {"tax ID elsewhere with a single space",
         [](auto& a) {
             // Outside Greece the field depends on the receipt having a tax ID. A lone space is
             // enough, so the value is not trimmed before the check.
             a.region = core::RegionProfile::unitedStates;
             a.merchantTaxID = QStringLiteral(" ");
         },
         QStringLiteral("taxID"), true},
        {"hidden image", [](auto& a) { a.hiddenWithoutType = QStringLiteral("image"); },
         QStringLiteral("image"), false},
        {"hidden keys compare exactly", [](auto& a) { a.hiddenWithoutType = QStringLiteral(" tip"); },
         QStringLiteral("tip"), true},
    };
    for (const auto& test : cases) {
        FieldArrangement arrangement = everything();
        test.change(arrangement);
        // Hidden keys are split at the commas and compared as they are: "tip,returns" hides
        // returns, but " tip" with its leading space hides nothing.
        EXPECT_EQ(keys(arrangement.fields()).contains(test.key), test.shown) << test.label;
    }
}

TEST_F(FieldArrangementTest, customFieldsFollowTheirTypesAndArchiveAndTypesTakeOverOrderHiddenAndNames)
{
    auto invoice = core::DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc"));
    auto bill = core::DocumentType::make(QStringLiteral("Bill"), QStringLiteral("doc"));
    context().insert(invoice);
    context().insert(bill);
    auto project = core::CustomField::make(QStringLiteral("Project"), core::CustomFieldKind::text);
    auto archived = core::CustomField::make(QStringLiteral("Old"), core::CustomFieldKind::text);
    context().insert(project);
    context().insert(archived);
    // A null type stands for receipts without a type. Project is thus switched on for Invoice and
    // off for those, and Bill, which is not mentioned, does not show it either.
    core::CustomFields::setDocumentTypes(*project, true, invoice);
    core::CustomFields::setDocumentTypes(*project, false, nullptr);
    // Old is switched on for Invoice as well, so only its archived flag can keep it out of the
    // list below.
    core::CustomFields::setDocumentTypes(*archived, true, invoice);
    archived->setIsArchived(true);
    // A type keeps its field names inside its order list, as "name.<key>=<label>" entries between
    // the field keys. They take no place in the layout, and "name.tip=" with nothing after the
    // sign counts as no name.
    invoice->setFieldOrder({QStringLiteral("total"), QStringLiteral("name.total=Amount due"),
                            QStringLiteral("name.tip="), QStringLiteral("merchant")});
    invoice->setHiddenFields({QStringLiteral("tip")});

    FieldArrangement arrangement = everything();
    arrangement.customFields = {project, archived};
    // Without a type the names come from a JSON object that maps field keys to labels, not from
    // entries in the order.
    arrangement.namesWithoutType = QStringLiteral(R"({"total":"Sum"})");
    arrangement.hiddenWithoutType = QStringLiteral("tax");

    const QString projectKey = InspectorField::custom(project->id()).key();
    const QString archivedKey = InspectorField::custom(archived->id()).key();
    EXPECT_FALSE(keys(arrangement.fields()).contains(projectKey)) << "not for receipts without a type";
    EXPECT_FALSE(keys(arrangement.fields()).contains(QStringLiteral("tax")));
    EXPECT_EQ(arrangement.fieldLabel(QStringLiteral("Total"), ReceiptField::total), QStringLiteral("Sum"));

    // Assigning the type swaps all three sources at once: the order puts total before merchant,
    // tip is hidden instead of tax, and total is called "Amount due" instead of "Sum".
    arrangement.documentType = invoice;
    const QStringList shown = keys(arrangement.fields());
    EXPECT_TRUE(shown.contains(projectKey));
    EXPECT_FALSE(shown.contains(archivedKey)) << "archived fields never show";
    EXPECT_FALSE(shown.contains(QStringLiteral("tip")));
    EXPECT_TRUE(shown.contains(QStringLiteral("tax"))) << "the library's hidden keys do not apply to a type";
    EXPECT_LT(shown.indexOf(QStringLiteral("total")), shown.indexOf(QStringLiteral("merchant")));
    EXPECT_EQ(arrangement.fieldLabel(QStringLiteral("Total"), ReceiptField::total),
              QStringLiteral("Amount due"));
    EXPECT_EQ(arrangement.fieldLabel(QStringLiteral("Tip"), ReceiptField::tip), QStringLiteral("Tip"))
        << "an empty name is skipped";

    arrangement.documentType = bill;
    EXPECT_FALSE(keys(arrangement.fields()).contains(projectKey));
    // Bill has no names of its own, and the library's "Sum" does not step in for it. The label
    // falls back to the text passed by the caller.
    EXPECT_EQ(arrangement.fieldLabel(QStringLiteral("Total"), ReceiptField::total), QStringLiteral("Total"));
}

class ReadingStatusTest : public testsupport::SheetFixture {
protected:
    // Makes a receipt that gives no cause for doubt: read, awaiting review, with a merchant, a
    // date and a total of 12. A case then spoils just what it is about, through the read values or
    // through its setup.
    std::shared_ptr<Receipt> readReceipt(std::vector<std::pair<Field, ExtractedReceipt::Value>> values,
                                         const foundation::Decimal& total = foundation::Decimal(12))
    {
        auto made = Receipt::make(total, QStringLiteral("EUR"));
        made->setReviewState(core::ReviewState::needsReview);
        made->setExtractionState(core::ExtractionState::done);
        made->setMerchantName(QStringLiteral("Bakery"));
        made->setPurchaseDate(foundation::Date::now());
        ExtractedReceipt extracted;
        for (const auto& [field, value] : values)
            extracted.setValue(value, field);
        // The result is set even when `values` is empty. A reading that found nothing is not the
        // same as no reading: the first can make a missing merchant unsure, the second cannot.
        made->setExtracted(extracted);
        context().insert(made);
        return made;
    }

    static ExtractedReceipt::Value value(const QString& text, double confidence)
    {
        return {text, confidence, ExtractedReceipt::Source::ocr};
    }
};

TEST_F(ReadingStatusTest, readValuesBelowSixTenthsAndMissingEssentialsAreUnsure)
{
    using Setup = std::function<void(Receipt&)>;
    // A value that was read is judged by its confidence, with 0.6 already sure and 0.59 not. A
    // value that was not read is unsure only for merchant, date and total, and only while the
    // receipt lacks it too, so an unread tip is fine. Hidden keys silence a field, card digits
    // through "paidWith", but the tax ID stays unsure even when its key is hidden.
    const struct {
        const char* label;
        std::vector<std::pair<Field, ExtractedReceipt::Value>> values;
        Setup setup;
        Field field;
        QStringList hidden;
        bool unsure;
    } cases[] = {
        {"merchant at 0.59",
         {{Field::merchant, value(u"Bakery"_s, 0.59)}},
         [](Receipt&) {},
         Field::merchant,
         {},
         true},
        {"merchant at 0.6",
         {{Field::merchant, value(u"Bakery"_s, 0.6)}},
         [](Receipt&) {},
         Field::merchant,
         {},
         false},
        {"tip at 0.3 while the type hides it",
         {{Field::tip, value(u"1"_s, 0.3)}},
         [](Receipt&) {},
         Field::tip,
         {QStringLiteral("tip")},
         false},
        {"card digits hidden with paidWith",
         {{Field::cardLastFour, value(u"1234"_s, 0.1)}},
         [](Receipt&) {},
         Field::cardLastFour,
         {QStringLiteral("paidWith")},
         false},
        {"tax ID ignores the hidden list",
         {{Field::taxID, value(u"1"_s, 0.1)}},
         [](Receipt&) {},
         Field::taxID,
         {QStringLiteral("taxID")},
         true},
        {"no merchant read, name of spaces and tabs",
         {},
         [](Receipt& r) { r.setMerchantName(u" \t "_s); },
         Field::merchant,
         {},
         true},
        {"no merchant read, a line break is a name",
         {},
         [](Receipt& r) { r.setMerchantName(u"\n"_s); },
         Field::merchant,
         {},
         false},
        {"no date read and none given",
         {},
         [](Receipt& r) { r.setPurchaseDate(std::nullopt); },
         Field::date,
         {},
         true},
        {"no date read but one given", {}, [](Receipt&) {}, Field::date, {}, false},
        {"no total read and total 0",
         {},
         [](Receipt& r) { r.setTotal(foundation::Decimal(0)); },
         Field::total,
         {},
         true},
        {"no tip read", {}, [](Receipt&) {}, Field::tip, {}, false},
        {"confirmed receipts are never unsure",
         {{Field::merchant, value(u"Bakery"_s, 0.1)}},
         [](Receipt& r) { r.setReviewState(core::ReviewState::confirmed); },
         Field::merchant,
         {},
         false},
        {"reading not done",
         {{Field::merchant, value(u"Bakery"_s, 0.1)}},
         [](Receipt& r) { r.setExtractionState(core::ExtractionState::failed); },
         Field::merchant,
         {},
         false},
        {"no reading result",
         {},
         [](Receipt& r) {
             // The name is cleared too, which would be unsure after an empty reading. Without any
             // reading result the answer is still no.
             r.setExtracted(std::nullopt);
             r.setMerchantName({});
         },
         Field::merchant,
         {},
         false},
    };
    for (const auto& test : cases) {
        auto receipt = readReceipt(test.values);
        // The setup has to run after `readReceipt`, which fills in the states and values that it
        // overrides.
        test.setup(*receipt);
        EXPECT_EQ(ReadingStatus::isUncertain(*receipt, test.field, test.hidden), test.unsure) << test.label;
    }
}

TEST_F(ReadingStatusTest, theBannerFollowsTheReadingAndTheReview)
{
    using Setup = std::function<void(Receipt&)>;
    // The rows for an unread receipt share this to give it one file. Their setups capture it by
    // reference, which holds because they run before this test body ends.
    const auto attach = [this](Receipt& receipt) {
        auto file = core::ReceiptAttachment::make(QStringLiteral("public.png"), QStringLiteral("a.png"));
        context().insert(file);
        receipt.setAttachments({file});
    };
    // The state of the reading comes first: a failure shows even on a confirmed receipt, and a
    // pending one shows as reading without a coordinator. After a finished reading, confirmation
    // silences the banner, then a zero total without a usable read amount gives `noAmounts`, and
    // only then do unsure fields matter.
    const struct {
        const char* label;
        std::vector<std::pair<Field, ExtractedReceipt::Value>> values;
        Setup setup;
        bool capture;
        Banner banner;
    } cases[] = {
        {"failed",
         {},
         [](Receipt& r) { r.setExtractionState(core::ExtractionState::failed); },
         true,
         Banner::failed},
        {"failed and confirmed",
         {},
         [](Receipt& r) {
             r.setExtractionState(core::ExtractionState::failed);
             r.setReviewState(core::ReviewState::confirmed);
         },
         true,
         Banner::failed},
        {"not read, with a file and a coordinator",
         {},
         [&](Receipt& r) {
             // This banner needs an unread receipt, a file and a coordinator together. The next
             // two rows each take one of them away and expect no banner.
             r.setExtractionState(core::ExtractionState::none);
             attach(r);
         },
         true,
         Banner::notReadYet},
        {"not read, without a coordinator",
         {},
         [&](Receipt& r) {
             r.setExtractionState(core::ExtractionState::none);
             attach(r);
         },
         false,
         Banner::none},
        {"not read, no file",
         {},
         [](Receipt& r) { r.setExtractionState(core::ExtractionState::none); },
         true,
         Banner::none},
        {"pending",
         {},
         [](Receipt& r) { r.setExtractionState(core::ExtractionState::pending); },
         false,
         Banner::reading},
        {"total 0 and read 0.00",
         {{Field::total, value(u"0.00"_s, 0.9)}},
         [](Receipt& r) { r.setTotal(foundation::Decimal(0)); },
         true,
         Banner::noAmounts},
        {"total 0 and a decimal comma",
         {{Field::total, value(u"12,50"_s, 0.9)}},
         [](Receipt& r) { r.setTotal(foundation::Decimal(0)); },
         true,
         Banner::noAmounts},
        {"total 0 but 12.50 read, unsure of nothing else",
         {{Field::total, value(u"12.50"_s, 0.9)}},
         [](Receipt& r) { r.setTotal(foundation::Decimal(0)); },
         true,
         Banner::readAutomatically},
        {"only the subtotal unsure",
         {{Field::subtotal, value(u"10"_s, 0.3)}},
         [](Receipt&) {},
         true,
         Banner::checkHighlighted},
        {"all sure",
         {{Field::merchant, value(u"Bakery"_s, 0.9)}},
         [](Receipt&) {},
         true,
         Banner::readAutomatically},
        {"done and confirmed",
         {{Field::merchant, value(u"Bakery"_s, 0.1)}},
         [](Receipt& r) { r.setReviewState(core::ReviewState::confirmed); },
         true,
         Banner::none},
    };
    for (const auto& test : cases) {
        auto receipt = readReceipt(test.values);
        test.setup(*receipt);
        // The empty list hides no field, so each low confidence counts. A subtotal read at 0.3
        // gives `checkHighlighted` although the merchant, date and total are all present. With a
        // stored total of 0, "0.00" and "12,50" both count as no amount, while "12.50" does count.
        EXPECT_EQ(ReadingStatus::banner(*receipt, test.capture, {}), test.banner) << test.label;
    }
}

TEST(ReadingStatusLinkTest, onlyWebLinksOfTheQrCodeAreOffered)
{
    // The scheme decides, whatever its case: http and https make a link, while ftp, plain receipt
    // text and a missing payload do not.
    const struct {
        std::optional<QString> payload;
        bool link;
    } cases[] = {
        {QStringLiteral("https://example.org/r?id=1"), true}, {QStringLiteral("HTTPS://example.org/r"), true},
        {QStringLiteral("http://example.org"), true},         {QStringLiteral("ftp://example.org/r"), false},
        {QStringLiteral("TOTAL 12.50 EUR"), false},           {std::nullopt, false}};
    for (const auto& test : cases)
        EXPECT_EQ(ReadingStatus::qrLink(test.payload).has_value(), test.link)
            << test.payload.value_or(u"-"_s).toStdString();
}

TEST(FieldIdentityTest, sameReceiptAndKeyAreEqualAndHashAlike)
{
    const QUuid first = foundation::uuid::make();
    const QUuid second = foundation::uuid::make();
    const FieldIdentity total{first, QStringLiteral("total")};
    // The extra parentheses keep the macro from taking the comma inside the braces as the start of
    // another argument.
    EXPECT_EQ(total, (FieldIdentity{first, QStringLiteral("total")}));
    // Equal identities must hash alike, or a lookup in a `QHash` or `QSet` would miss an entry
    // that is there. Nothing is asked of the hashes of unequal ones, as those may collide.
    EXPECT_EQ(qHash(total), qHash(FieldIdentity{first, QStringLiteral("total")}));
    // Either part is enough to tell two identities apart: the same key on another receipt, or
    // another key on the same receipt.
    EXPECT_NE(total, (FieldIdentity{second, QStringLiteral("total")}));
    EXPECT_NE(total, (FieldIdentity{first, QStringLiteral("tip")}));
}

class ReceiptEditorNoticeTest : public testsupport::SheetFixture {};

TEST_F(ReceiptEditorNoticeTest, noticeTextsNameTheMatchAndTheRemovalDay)
{
    auto shown = receipt(QStringLiteral("shown"));
    auto other = receipt(QStringLiteral("other"));
    // The notice speaks of the same file only when both hashes are present and equal. Two missing
    // hashes do not count as a match and give the text about merchant, day and total. A missing
    // name reads as “No merchant”, and a count of 0 drops the "and … more" part.
    const struct {
        std::optional<QString> shownHash;
        std::optional<QString> otherHash;
        std::optional<QString> name;
        int more;
        QString text;
    } cases[] = {
        {u"h"_s, u"h"_s, std::nullopt, 0, u"Possibly a duplicate of “No merchant”: the same file."_s},
        {u"h"_s, u"g"_s, u"Shop"_s, 2,
         u"Possibly a duplicate of “Shop” and 2 more: the same merchant, day and total."_s},
        {std::nullopt, std::nullopt, u"Shop"_s, 0,
         u"Possibly a duplicate of “Shop”: the same merchant, day and total."_s},
        {u"h"_s, u"h"_s, u"Shop"_s, 1, u"Possibly a duplicate of “Shop” and 1 more: the same file."_s},
    };
    for (const auto& test : cases) {
        // The two receipts are shared by all rows, so each row sets both hashes and the name
        // again, also when they are null; otherwise values of the row before would remain.
        shown->setContentHash(test.shownHash);
        other->setContentHash(test.otherHash);
        other->setMerchantName(test.name);
        EXPECT_EQ(ReceiptEditor::duplicateNoticeText(*shown, *other, test.more), test.text);
    }
    const auto march = foundation::Calendar::current().date(2026, 3, 1);
    // The calendar returns an optional, and the test must stop here if it is empty because the
    // next line dereferences it.
    ASSERT_TRUE(march);
    // The removal day lies 30 days after the deletion: March 1 plus 30 days is March 31. The
    // locale is passed in, so the wording of the date does not depend on the machine's settings.
    EXPECT_EQ(ReceiptEditor::deletedNoticeText(*march, foundation::Locale(QStringLiteral("en_US"))),
              QStringLiteral("In Recently Deleted. It will be removed for good on Mar 31, 2026."));
}

} // namespace
} // namespace qb::ui
