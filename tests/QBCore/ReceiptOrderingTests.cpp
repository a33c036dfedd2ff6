// The in-memory order of fetched receipts: by the sort's key, then the
// then-by's, then the store order, with receipts that lack a key last in
// both directions.

#include "QBCore/Model/Book.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Queries/ReceiptSort.h"
#include "QBCore/Queries/ReceiptSortFields.h"
#include "QBCore/Queries/ReceiptSortKeys.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "MixedReceipts.h"
#include "ScopedLocale.h"
#include "StoreAssertions.h"
#include "StoreTest.h"
#include "TestCalendars.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace qb::core {
namespace {

using foundation::allCases;
using foundation::Calendar;
using foundation::Date;
using foundation::Decimal;
using foundation::rawValue;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using testsupport::at;
using testsupport::athens;
using testsupport::dec;
using testsupport::newYork;
using Receipts = QList<std::shared_ptr<Receipt>>;

// Receipts are labelled by their document number, which no sort reads.
std::string labels(const Receipts& receipts)
{
    // Joins the labels with single spaces, so an expected order can be written as one readable
    // string and a mismatch shows the whole sequence. An empty list gives an empty string.
    std::string out;
    for (const auto& receipt : receipts)
        out += (out.empty() ? "" : " ") + receipt->documentNumber().value_or(QString()).toStdString();
    return out;
}

// Gives each test its own context and an input list. A test fills input_ through add(), sets the
// fields it cares about, and reads the result of orderInMemory through order() as a string of
// labels. The position in input_ plays the part of the store order: where two receipts tie, the
// one added first is expected first.
class ReceiptOrdering : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    void SetUp() override
    {
        // The base class has to run first, because it provides the container. The assertion then
        // stops the test before the context would dereference an empty one.
        StoreTest::SetUp();
        ASSERT_TRUE(container_);
        context_ = std::make_unique<ModelContext>(*container_);
    }

    // A receipt, appended to the input list in the order made.
    std::shared_ptr<Receipt> add(const char* label)
    {
        // Receipts start out with the same total and currency and without the keys under test, so
        // a sort sees a difference only where a test sets one.
        auto receipt = Receipt::make(dec("10"), QStringLiteral("EUR"));
        receipt->setDocumentNumber(QString::fromLatin1(label));
        // The list's size is read before the receipt is appended, so the first is created at
        // 12:00, the second at 12:01 and so on. Creation times are therefore distinct, and a sort
        // by newest date would turn the input order round, which makes an unwanted date sort
        // visible. Clearing input_ starts the clock again.
        receipt->setCreatedAt(
            at("2026-01-01T12:00:00Z").addingSeconds(60.0 * static_cast<double>(input_.size())));
        context_->insert(receipt);
        input_.push_back(receipt);
        return receipt;
    }

    // With the default then-by, dateNewest, the order within equal keys is the input order, so
    // tests that leave it out check the sort's own key alone. Mind the argument order: the sort
    // comes first here, but near the end in orderInMemory.
    std::string order(ReceiptSort sort, ReceiptThenBy thenBy = ReceiptThenBy::dateNewest,
                      bool reversed = false, const QHash<QString, QString>& cardNames = {},
                      const Calendar& calendar = athens())
    {
        return labels(orderInMemory(input_, cardNames, thenBy, reversed, sort, calendar));
    }

    // Fixes the locale for the whole test, since the comparison of names and notes is localized
    // and the expected strings would otherwise depend on the machine.
    testsupport::ScopedLocale locale_{QStringLiteral("en_US")};
    std::unique_ptr<ModelContext> context_;
    Receipts input_;
};

TEST_F(ReceiptOrdering, emptyAndSingleListsComeBackAsTheyAre)
{
    // Made without add(), so input_ stays empty and the lists passed below are exactly an empty
    // one and one of this receipt.
    auto only = Receipt::make(dec("1"), QStringLiteral("EUR"));
    context_->insert(only);
    for (ReceiptSort sort : allCases<ReceiptSort>()) {
        for (ReceiptThenBy thenBy : allCases<ReceiptThenBy>()) {
            for (const bool reversed : {false, true}) {
                EXPECT_TRUE(orderInMemory(Receipts{}, {}, thenBy, reversed, sort, athens()).isEmpty());
                EXPECT_EQ(orderInMemory({only}, {}, thenBy, reversed, sort, athens()), Receipts{only});
            }
        }
    }
}

// Checks no particular order, only what must hold for any combination: nothing lost, nothing
// doubled, the same result on a second run and an untouched input.
TEST_F(ReceiptOrdering, everyOrderHoldsEachReceiptOnceAndIsRepeatable)
{
    // Given receipts that have every key, none, or some of them,
    auto category =
        ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("tag"), QStringLiteral("#112233"));
    auto tag = ReceiptTag::make(QStringLiteral("trip"));
    // Even numbers get the optional fields and odd ones get none. Among the even ones the merchant
    // is "Acme" when the number divides by four and empty otherwise, so the list also holds keys
    // that are present but blank.
    for (int i = 0; i < 12; ++i) {
        auto r = add(QStringLiteral("r%1").arg(i).toLatin1().constData());
        if (i % 2 == 0) {
            r->setMerchantName(i % 4 == 0 ? QStringLiteral("Acme") : QString());
            r->setNotes(QStringLiteral("Item %1").arg(i % 3));
            r->setPurchaseDate(at("2026-02-01T10:00:00Z").addingSeconds(3600.0 * 7 * i));
            r->setReturnBy(at("2026-03-01T10:00:00Z").addingSeconds(-86400.0 * i));
            r->setCategory(category);
            r->setTags({tag});
            r->setTaxAmountEntered(dec("1.5"));
            r->setPaymentMethodRaw(i % 4 == 0 ? QStringLiteral("card") : QStringLiteral("cash"));
            // The space is deliberate: the card names below are keyed by "1234", so the digits
            // have to be picked out before the lookup can match.
            r->setCardLastFour(QStringLiteral("12 34"));
        }
        // Totals run from 0 to 4 and repeat, so twelve receipts give many ties for the then-by to
        // settle.
        r->setTotal(Decimal(i % 5));
    }
    // Sorting by label gives a form that does not depend on the order under test. The labels sort
    // as text, with r10 before r2, which is harmless as both sides are sorted alike.
    std::string expectedSet;
    {
        Receipts sorted = input_;
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto& a, const auto& b) { return *a->documentNumber() < *b->documentNumber(); });
        expectedSet = labels(sorted);
    }
    const QHash<QString, QString> cards{{QStringLiteral("1234"), QStringLiteral("Visa")}};

    // then every sort, then-by and flag gives the same receipts, the same
    // way each time, and leaves the input list alone.
    const Receipts before = input_;
    for (ReceiptSort sort : allCases<ReceiptSort>()) {
        for (ReceiptThenBy thenBy : allCases<ReceiptThenBy>()) {
            for (const bool reversed : {false, true}) {
                const Receipts ordered = orderInMemory(input_, cards, thenBy, reversed, sort, athens());
                Receipts sorted = ordered;
                std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
                    return *a->documentNumber() < *b->documentNumber();
                });
                EXPECT_EQ(labels(sorted), expectedSet) << rawValue(sort).toStdString() << '/'
                                                       << rawValue(thenBy).toStdString() << '/' << reversed;
                // Compares the receipts themselves and not their labels, so the second run has to
                // return the same objects in the same places.
                EXPECT_EQ(ordered, orderInMemory(input_, cards, thenBy, reversed, sort, athens()));
            }
        }
    }
    EXPECT_EQ(input_, before);
}

// The three sorts by an optional date share their rule.
struct DateSortCase {
    // Pairs a sort with the setter for its date, so one test body can serve the three fields. The
    // setter takes an optional because a missing date is one of the cases.
    ReceiptSort sort;
    std::function<void(Receipt&, std::optional<Date>)> set;
};

TEST_F(ReceiptOrdering, undatedReceiptsComeLastInBothDirectionsInStoreOrder)
{
    const DateSortCase cases[] = {
        {ReceiptSort::returnBy, [](Receipt& r, std::optional<Date> d) { r.setReturnBy(d); }},
        {ReceiptSort::payBy, [](Receipt& r, std::optional<Date> d) { r.setPayBy(d); }},
        {ReceiptSort::warrantyUntil, [](Receipt& r, std::optional<Date> d) { r.setWarrantyUntil(d); }},
    };
    for (const DateSortCase& c : cases) {
        SCOPED_TRACE(rawValue(c.sort).toStdString());
        // The receipts of the previous sort must go, or they would appear in this round's order as
        // further undated entries.
        input_.clear();
        // The store order puts absent dates first.
        c.set(*add("undated-1"), std::nullopt);
        c.set(*add("undated-2"), std::nullopt);
        c.set(*add("1-march"), at("2026-03-01T09:00:00+02:00"));
        c.set(*add("2-march"), at("2026-03-02T09:00:00+02:00"));
        // One second after the previous receipt on the same day. It has to sort as later, which
        // shows that these sorts compare the full time and not just the day.
        c.set(*add("2-march-later"), at("2026-03-02T09:00:01+02:00"));
        c.set(*add("3-march"), at("2026-03-03T09:00:00+02:00"));

        // Reversing is not the same as reading the list backwards: the dated receipts change
        // direction, while the undated ones stay at the end and keep their own order. Turning the
        // finished list round would put undated-2 first.
        EXPECT_EQ(order(c.sort), "1-march 2-march 2-march-later 3-march undated-1 undated-2");
        EXPECT_EQ(order(c.sort, ReceiptThenBy::dateNewest, true),
                  "3-march 2-march-later 2-march 1-march undated-1 undated-2");
    }
}

TEST_F(ReceiptOrdering, zeroTaxSortsWithNoTaxAfterEveryTaxedReceipt)
{
    add("entered-zero")->setTaxAmountEntered(dec("0"));
    add("no-tax");
    // The rate is taken as included in the total: 124 * 24 / 124 = 24, which makes this the
    // highest tax in the list although no amount was entered.
    auto fromRate = add("rate-24-of-124");
    fromRate->setTotal(dec("124"));
    fromRate->setTaxRate(dec("24"));
    add("entered-5")->setTaxAmountEntered(dec("5.00"));
    add("entered-1.50")->setTaxAmountEntered(dec("1.50"));
    add("entered-5-again")->setTaxAmountEntered(dec("5"));
    // A negative rate yields no positive tax, so the receipt joins those without tax instead of
    // sorting below 1.50.
    add("negative-rate")->setTaxRate(dec("-5"));

    // The forward direction is highest first: 24, then the two equal amounts of 5, then 1.50. The
    // values 5.00 and 5 are equal, so those two keep their input order here and in the reversed
    // run as well.
    EXPECT_EQ(order(ReceiptSort::tax),
              "rate-24-of-124 entered-5 entered-5-again entered-1.50 entered-zero no-tax negative-rate");
    EXPECT_EQ(order(ReceiptSort::tax, ReceiptThenBy::dateNewest, true),
              "entered-1.50 entered-5 entered-5-again rate-24-of-124 entered-zero no-tax negative-rate");
}

TEST_F(ReceiptOrdering, tagsSortByTheFirstTagNameInLocalizedOrder)
{
    // The tag is put into the context before it is returned, so the receipts below refer to tags
    // that belong to the same context.
    const auto tag = [this](const char* name) {
        auto t = ReceiptTag::make(QString::fromLatin1(name));
        context_->insert(t);
        return t;
    };
    add("untagged");
    // The tags are given with b first, yet the receipt sorts under "a": the key is the lowest name
    // in localized order, not the first one attached.
    add("b-and-a")->setTags({tag("b"), tag("a")});
    add("only-c")->setTags({tag("c")});
    // The empty name comes before "z" and so becomes the key, and an empty key counts as missing.
    // The receipt therefore ends up with the untagged one although it also has a tag with a name.
    add("empty-name-first")->setTags({tag(""), tag("z")});
    // Numbers inside names count by value and case is ignored, so "tag 9" precedes "Tag 10" and is
    // this receipt's key.
    add("tag-10-and-tag-9")->setTags({tag("Tag 10"), tag("tag 9")});
    add("Aa")->setTags({tag("Aa")});

    EXPECT_EQ(order(ReceiptSort::tags), "b-and-a Aa only-c tag-10-and-tag-9 untagged empty-name-first");
    EXPECT_EQ(order(ReceiptSort::tags, ReceiptThenBy::dateNewest, true),
              "tag-10-and-tag-9 only-c Aa b-and-a untagged empty-name-first");
}

TEST_F(ReceiptOrdering, notesCompareNumbersByValueAndIgnoreCase)
{
    add("no-notes");
    add("item-10")->setNotes(QStringLiteral("Item 10"));
    // Blank notes are treated like absent ones and share the end of the list, in the order added.
    add("empty-notes")->setNotes(QString());
    add("item-9")->setNotes(QStringLiteral("item 9"));
    add("item-2")->setNotes(QStringLiteral("Item 2"));
    add("apples")->setNotes(QStringLiteral("apples"));

    // Compared as plain text, "Item 10" would come before "Item 2", and capitals would come before
    // "apples". The expected order rules out both.
    EXPECT_EQ(order(ReceiptSort::notes), "apples item-2 item-9 item-10 no-notes empty-notes");
    EXPECT_EQ(order(ReceiptSort::notes, ReceiptThenBy::dateNewest, true),
              "item-10 item-9 item-2 apples no-notes empty-notes");
}

TEST_F(ReceiptOrdering, relatedNamesOrderTheirSortsAndMissingOnesComeLast)
{
    // Creates the related object that the given sort reads and links it to the receipt. Any sort
    // other than category or book falls into the default branch and gets a document type, so the
    // helper fits only the three sorts the loop below passes.
    const auto named = [this](ReceiptSort sort, Receipt& r, const char* name) {
        const QString text = QString::fromLatin1(name);
        switch (sort) {
        case ReceiptSort::category: {
            auto c = ReceiptCategory::make(text, QStringLiteral("tag"), QStringLiteral("#000000"));
            context_->insert(c);
            r.setCategory(c);
            break;
        }
        case ReceiptSort::book: {
            auto b = Book::make(text, std::nullopt);
            context_->insert(b);
            r.setBook(b);
            break;
        }
        default: {
            auto d = DocumentType::make(text, QStringLiteral("doc.text"));
            context_->insert(d);
            r.setDocumentType(d);
            break;
        }
        }
    };
    for (ReceiptSort sort : {ReceiptSort::category, ReceiptSort::book, ReceiptSort::documentType}) {
        SCOPED_TRACE(rawValue(sort).toStdString());
        // Each sort starts with a fresh list, as the same labels are used again for the next
        // relation.
        input_.clear();
        add("none");
        named(sort, *add("zed"), "Zed");
        // Has a related object whose name is empty. It must rank with "none", which has no related
        // object at all, so it is the name that decides and not the link.
        named(sort, *add("empty"), "");
        named(sort, *add("file-10"), "File 10");
        named(sort, *add("alpha"), "alpha");
        named(sort, *add("file-9"), "file 9");

        EXPECT_EQ(order(sort), "alpha file-9 file-10 zed none empty");
        EXPECT_EQ(order(sort, ReceiptThenBy::dateNewest, true), "zed file-10 file-9 alpha none empty");
    }
}

TEST_F(ReceiptOrdering, theFirstAttachmentNamesTheFile)
{
    // A null name makes an attachment without a file name, which differs from one with an empty
    // name. The other two values are what decides which attachment comes first.
    const auto attachment = [this](const char* name, qint64 sortOrder, const char* created) {
        auto a = ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"),
                                         name ? std::optional(QString::fromLatin1(name)) : std::nullopt);
        a->setSortOrder(sortOrder);
        a->setCreatedAt(at(created));
        context_->insert(a);
        return a;
    };
    auto byOrder = add("lowest-sort-order");
    // The lowest sort order wins over the place in the list and over the creation time, so the key
    // is z.pdf, with order 0, and not b.pdf.
    byOrder->setAttachments(
        {attachment("b.pdf", 1, "2026-01-01T00:00:00Z"), attachment("z.pdf", 0, "2026-01-02T00:00:00Z")});
    add("no-attachment");
    auto byCreation = add("earliest-created");
    // Both sort orders are 0, so the earlier creation time decides and the key is y.pdf.
    byCreation->setAttachments(
        {attachment("a.pdf", 0, "2026-01-02T00:00:00Z"), attachment("y.pdf", 0, "2026-01-01T00:00:00Z")});
    auto byPosition = add("first-in-list");
    // Sort order and creation time are both equal, so the place in the list is the last resort and
    // the key is m.pdf, not the alphabetically lower c.pdf.
    byPosition->setAttachments(
        {attachment("m.pdf", 0, "2026-01-01T00:00:00Z"), attachment("c.pdf", 0, "2026-01-01T00:00:00Z")});
    auto unnamed = add("unnamed-first");
    // The first attachment has no name, and the search does not go on to a.pdf. The receipt counts
    // as having no file name and goes last.
    unnamed->setAttachments(
        {attachment(nullptr, 0, "2026-01-01T00:00:00Z"), attachment("a.pdf", 1, "2026-01-01T00:00:00Z")});
    auto scan10 = add("scan-10");
    scan10->setAttachments({attachment("Scan 10.pdf", 0, "2026-01-01T00:00:00Z")});
    auto scan9 = add("scan-9");
    scan9->setAttachments({attachment("scan 9.pdf", 0, "2026-01-01T00:00:00Z")});

    // By the keys chosen above this reads m.pdf, scan 9.pdf, Scan 10.pdf, y.pdf, z.pdf, then the
    // two without a key.
    EXPECT_EQ(order(ReceiptSort::fileName),
              "first-in-list scan-9 scan-10 earliest-created lowest-sort-order no-attachment unnamed-first");
    EXPECT_EQ(order(ReceiptSort::fileName, ReceiptThenBy::dateNewest, true),
              "lowest-sort-order earliest-created scan-10 scan-9 first-in-list no-attachment unnamed-first");
}

TEST_F(ReceiptOrdering, cardsByNameThenDigitsThenOtherMethodsThenUnknown)
{
    // The digits are optional because a payment may have a method but no card number. They are
    // passed as typed text, with any masking or dashes left in.
    const auto paid = [this](const char* label, const char* method, std::optional<const char*> digits) {
        auto r = add(label);
        r->setPaymentMethodRaw(QString::fromLatin1(method));
        if (digits)
            r->setCardLastFour(QString::fromLatin1(*digits));
    };
    paid("unknown", "unknown", std::nullopt);
    paid("visa", "card", "1234");
    paid("cash", "cash", std::nullopt);
    // Three digits are too few to identify a card, so this ranks as equal to a card payment with
    // no digits at all. That is why the two keep their input order in both directions.
    paid("three-digits", "card", "123");
    paid("digits-9999", "card", "**** 9999");
    // The dash is dropped, which gives 5678 and so the name "Amex". The masked "**** 9999" is read
    // the same way but has no name in the table.
    paid("amex-dashed", "card", "56-78");
    paid("bank", "bankTransfer", std::nullopt);
    // The method is matched with its exact case. "Card" is not recognised, so this goes to the
    // unknown group despite digits that have a name.
    paid("misspelt-card", "Card", "1234");
    paid("digits-1111", "card", "1111");
    paid("other", "other", std::nullopt);
    paid("card-without-digits", "card", std::nullopt);
    const QHash<QString, QString> names{{QStringLiteral("1234"), QStringLiteral("Visa Work")},
                                        {QStringLiteral("5678"), QStringLiteral("Amex")}};

    // Four groups in a row: named cards by name, Amex then Visa Work; cards without a name by
    // digits, those lacking digits first, then 1111 and 9999; other methods, bank, cash, other;
    // and last the unknown ones.
    EXPECT_EQ(order(ReceiptSort::card, ReceiptThenBy::dateNewest, false, names),
              "amex-dashed visa three-digits card-without-digits digits-1111 digits-9999 bank cash other "
              "unknown misspelt-card");
    // Reversal turns the first three groups round, both as groups and inside, while the unknown
    // group stays at the end in its input order.
    EXPECT_EQ(order(ReceiptSort::card, ReceiptThenBy::dateNewest, true, names),
              "other cash bank digits-9999 digits-1111 three-digits card-without-digits visa amex-dashed "
              "unknown misspelt-card");
    // Without card names every card payment is ordered by its digits.
    EXPECT_EQ(order(ReceiptSort::card),
              "three-digits card-without-digits digits-1111 visa amex-dashed digits-9999 bank cash other "
              "unknown misspelt-card");
}

TEST_F(ReceiptOrdering, aThenByOrdersWithinEqualKeysOfTheSort)
{
    // Given receipts of two merchants, some with equal totals, and some
    // without a merchant,
    const auto bought = [this](const char* label, std::optional<const char*> merchant, const char* total) {
        // The merchant is optional so that one case can lack it entirely and another can have an
        // empty name. Both have to be treated as nameless.
        auto r = add(label);
        if (merchant)
            r->setMerchantName(QString::fromLatin1(*merchant));
        r->setTotal(dec(total));
    };
    bought("bolt-10", "Bolt", "10");
    bought("no-merchant-99", std::nullopt, "99");
    bought("acme-10-first", "Acme", "10");
    bought("bolt-20", "Bolt", "20");
    // The lower-case spelling has to fall into the same group as "Acme", or the then-by would
    // order the two spellings separately.
    bought("acme-50", "acme", "50");
    bought("empty-merchant-5", "", "5");
    bought("acme-10-second", "Acme", "10.00");
    bought("bolt-30", "Bolt", "30");

    // then merchant with amountHighest orders each merchant's receipts by
    // total, keeps the input order for equal totals and puts the nameless
    // last, in the then-by's order;
    EXPECT_EQ(order(ReceiptSort::merchant, ReceiptThenBy::amountHighest),
              "acme-50 acme-10-first acme-10-second bolt-30 bolt-20 bolt-10 no-merchant-99 empty-merchant-5");
    // Descending merchants put Bolt before Acme, while the nameless stay last even here. Among
    // those the then-by still applies, so 5 comes before 99.
    EXPECT_EQ(order(ReceiptSort::merchantDescending, ReceiptThenBy::amountLowest),
              "bolt-10 bolt-20 bolt-30 acme-10-first acme-10-second acme-50 empty-merchant-5 no-merchant-99");
    // without an effective then-by the store order stands, and the reversal
    // flag means nothing to a sort the store orders.
    const std::string input =
        "bolt-10 no-merchant-99 acme-10-first bolt-20 acme-50 empty-merchant-5 acme-10-second bolt-30";
    // The input is not in merchant order, and it comes back unchanged: without an effective
    // then-by, the function relies on the store having applied the sort already and does not sort
    // by merchant itself.
    EXPECT_EQ(order(ReceiptSort::merchant), input);
    EXPECT_EQ(order(ReceiptSort::merchant, ReceiptThenBy::merchant, true), input);
    // A merchant sort has its own descending variant, so the flag must change nothing even when a
    // then-by makes the list be ordered in memory.
    EXPECT_EQ(order(ReceiptSort::merchant, ReceiptThenBy::amountHighest, true),
              order(ReceiptSort::merchant, ReceiptThenBy::amountHighest, false));
    // A then-by on the same amount has nothing left to order within equal totals, so it has no
    // effect and the list is returned as given.
    EXPECT_EQ(order(ReceiptSort::totalHighest, ReceiptThenBy::amountLowest), input);
    // The two sorts by time added take no then-by either, whichever one is chosen, and here as
    // well the reversal flag is without effect.
    EXPECT_EQ(order(ReceiptSort::added, ReceiptThenBy::merchant), input);
    EXPECT_EQ(order(ReceiptSort::addedOldest, ReceiptThenBy::category, true), input);
    // totalHighest with the then-by merchant: equal totals by merchant.
    EXPECT_EQ(order(ReceiptSort::totalHighest, ReceiptThenBy::merchant),
              "no-merchant-99 acme-50 bolt-30 bolt-20 acme-10-first acme-10-second bolt-10 empty-merchant-5");
}

TEST_F(ReceiptOrdering, customFieldTakesOnlyTheThenBy)
{
    add("zed")->setMerchantName(QStringLiteral("Zed"));
    add("none");
    add("acme")->setMerchantName(QStringLiteral("Acme"));

    // The field's own values are not looked at here. With an effective then-by the list is ordered
    // by merchant, with the nameless receipt last, and the flag changes nothing.
    EXPECT_EQ(order(ReceiptSort::customField, ReceiptThenBy::merchant), "acme zed none");
    EXPECT_EQ(order(ReceiptSort::customField, ReceiptThenBy::merchant, true), "acme zed none");
    // dateNewest counts as no then-by, so the input order stands, reversed or not.
    EXPECT_EQ(order(ReceiptSort::customField), "zed none acme");
    EXPECT_EQ(order(ReceiptSort::customField, ReceiptThenBy::dateNewest, true), "zed none acme");
}

TEST_F(ReceiptOrdering, dateSortsGroupByDayInTheCalendarsZone)
{
    // Given the store order of dateNewest (no purchase date last),
    const auto bought = [this](const char* label, std::optional<const char*> date, const char* merchant) {
        // The receipt without a purchase date gets a fixed creation time instead, because that is
        // the date it is then grouped by. The default creation time from add() would put it in
        // January.
        auto r = add(label);
        if (date)
            r->setPurchaseDate(at(*date));
        else
            r->setCreatedAt(at("2026-03-11T10:00:00+02:00"));
        if (*merchant)
            r->setMerchantName(QString::fromLatin1(merchant));
    };
    // This receipt and the next are two minutes apart, on either side of midnight in Athens. In
    // New York both fall on the afternoon of 10 March.
    bought("early-acme", "2026-03-11T00:01:00+02:00", "Acme");
    bought("late-zed", "2026-03-10T23:59:00+02:00", "Zed");
    bought("noon-acme", "2026-03-10T13:00:00+02:00", "Acme");
    bought("noon-bolt", "2026-03-10T12:00:00+02:00", "Bolt");
    bought("no-merchant", "2026-03-10T09:00:00+02:00", "");
    bought("acme-again", "2026-03-10T08:00:00+02:00", "Acme");
    bought("created-only", std::nullopt, "Bolt");

    // then in Athens 23:59 and 00:01 are two days, each ordered by merchant;
    EXPECT_EQ(order(ReceiptSort::dateNewest, ReceiptThenBy::merchant),
              "early-acme created-only noon-acme acme-again noon-bolt late-zed no-merchant");
    // The days change places but the merchants within a day do not: 10 March comes first with
    // Acme, Bolt, Zed and the nameless one, then 11 March with Acme and Bolt. Within 10 March the
    // two Acme receipts keep their input order, although the earlier one comes second.
    EXPECT_EQ(order(ReceiptSort::dateOldest, ReceiptThenBy::merchant),
              "noon-acme acme-again noon-bolt late-zed no-merchant early-acme created-only");
    // in New York all but one fall on 10 March.
    EXPECT_EQ(order(ReceiptSort::dateNewest, ReceiptThenBy::merchant, false, {}, newYork()),
              "created-only early-acme noon-acme acme-again noon-bolt late-zed no-merchant");
    // The then-by dateOldest orders by the full date within the sort's key.
    EXPECT_EQ(order(ReceiptSort::merchant, ReceiptThenBy::dateOldest),
              "acme-again noon-acme early-acme noon-bolt created-only late-zed no-merchant");
}

TEST_F(ReceiptOrdering, categoryThenByAppliesToOtherSortsOnly)
{
    // An empty category name means that no category is set, so the receipt really lacks one
    // instead of having one without a name.
    const auto filed = [this](const char* label, const char* category, const char* notes) {
        auto r = add(label);
        if (*category) {
            auto c = ReceiptCategory::make(QString::fromLatin1(category), QStringLiteral("tag"),
                                           QStringLiteral("#000000"));
            context_->insert(c);
            r->setCategory(c);
        }
        r->setNotes(QString::fromLatin1(notes));
    };
    filed("travel-x", "Travel", "x");
    filed("food-x", "Food", "x");
    filed("none-x", "", "x");
    filed("food-a", "Food", "a");

    // The notes come first, "a" before "x". Among the three with "x" the category decides: Food,
    // Travel, then the receipt that has none.
    EXPECT_EQ(order(ReceiptSort::notes, ReceiptThenBy::category), "food-a food-x travel-x none-x");
    // The flag reverses the sort's own key alone. The receipts with "x" now come first, but inside
    // that group the categories still run from Food to Travel with the missing one last.
    EXPECT_EQ(order(ReceiptSort::notes, ReceiptThenBy::category, true), "food-x travel-x none-x food-a");
    // category with the then-by category is one pass by category.
    EXPECT_EQ(order(ReceiptSort::category, ReceiptThenBy::category, true), "travel-x food-x food-a none-x");
}

TEST_F(ReceiptOrdering, everySortsStoreOrderRunsInTheStoreAndInMemoryAlike)
{
    // Distinct keys, so neither run has ties to break its own way.
    for (int i = 0; i < 6; ++i) {
        // Each of the fields below is missing on one receipt, a different one for each field, so
        // the place of an absent value is tested without creating a tie between two absent ones.
        auto r = add(QStringLiteral("r%1").arg(i).toLatin1().constData());
        r->setPurchaseDate(i == 2 ? std::nullopt
                                  : std::optional(at("2026-02-01T10:00:00Z").addingSeconds(-1e5 * i)));
        // The products taken modulo 11 give shop numbers 0, 7, 3, 6 and 2, distinct and out of
        // input order, so an order left as added would be noticed.
        r->setMerchantName(i == 3 ? std::nullopt
                                  : std::optional(QStringLiteral("Shop %1").arg((i * 7) % 11)));
        // The numbers are 0, 5, 10, 2 and 12, with none for r4. By value that is r0, r3, r1, r2,
        // r5; as plain text "Item 10" and "Item 12" would come before "Item 2".
        r->setNotes(i == 4 ? std::nullopt : std::optional(QStringLiteral("Item %1").arg((i * 5) % 13)));
        // The factors are 0, 4, 1, 5, 2 and 6, so the totals are distinct as well.
        r->setTotal(dec("3.5") * Decimal((i * 4) % 7));
        r->setReturnBy(i == 1 ? std::nullopt
                              : std::optional(at("2026-05-01T10:00:00Z").addingSeconds(1e5 * i)));
        r->setPayBy(i == 0 ? std::nullopt
                           : std::optional(at("2026-04-01T10:00:00Z").addingSeconds(-1e4 * i)));
    }
    std::map<ReceiptSort, std::string> inMemory;
    for (ReceiptSort sort : allCases<ReceiptSort>()) {
        // These fetches must come before the save, while the receipts are still unsaved objects in
        // the context. After it, both loops would no longer compare two different ways of sorting.
        auto fetched =
            context_->fetch<Receipt>(FetchDescriptor::of<Receipt>(std::nullopt, sortDescriptors(sort)));
        ASSERT_TRUE(fetched.ok()) << rawValue(sort).toStdString();
        inMemory[sort] = labels(*fetched);
    }
    ASSERT_TRUE(testsupport::succeeded(context_->save()));
    // A new context on the same container holds none of the receipts yet, so its fetches have to
    // be answered from what was saved.
    ModelContext reader(*container_);
    for (ReceiptSort sort : allCases<ReceiptSort>()) {
        auto fetched =
            reader.fetch<Receipt>(FetchDescriptor::of<Receipt>(std::nullopt, sortDescriptors(sort)));
        ASSERT_TRUE(fetched.ok()) << rawValue(sort).toStdString();
        EXPECT_EQ(labels(*fetched), inMemory[sort]) << rawValue(sort).toStdString();
    }
    // Absent notes first, then the numbers by value.
    EXPECT_EQ(inMemory[ReceiptSort::notes], "r4 r0 r3 r1 r2 r5");
}

// Without a then-by, each receipt's rank orders it as the whole order does
// (by rank, then as given), and the rank depends on its fields alone: the
// same fields met again, elsewhere in the list, rank the same.
TEST_F(ReceiptOrdering, ranksOrderAsTheListAndFollowTheFieldsAlone)
{
    // The helper makes its receipts through add(), so the 60 of them are also in input_ with
    // labels and creation times.
    testsupport::fillMixedReceipts(*context_, 60, [this](const char* label) { return add(label); });
    const QHash<QString, QString> cards{{QStringLiteral("1234"), QStringLiteral("Visa")}};
    int compared = 0;
    for (ReceiptSort sort : allCases<ReceiptSort>()) {
        // A mask of the fields this sort needs. The rows below are filled from it alone, so a
        // field that is read by the ranking but missing from the mask would show up as a wrong
        // order.
        const unsigned fields = ReceiptSortFields::readBy(sort, ReceiptThenBy::dateNewest);
        std::vector<ReceiptSortFields> rows;
        for (const auto& receipt : input_)
            rows.push_back(ReceiptSortFields::of(*receipt, fields));
        // The same rows again after them, backwards.
        std::vector<ReceiptSortFields> doubled = rows;
        // Puts the copy of row i at position 2n - 1 - i: with 60 rows, row 0 is met again at 119
        // and row 59 at 60. The distances differ, so a rank that depended on position would not
        // match its twin.
        doubled.insert(doubled.end(), rows.rbegin(), rows.rend());
        for (const bool reversed : {false, true}) {
            const auto trace = rawValue(sort).toStdString() + (reversed ? "/reversed" : "");
            const std::vector<qsizetype> ranks = ranksInMemory(rows, cards, reversed, sort, athens());
            std::vector<qsizetype> byRank(rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i)
                byRank[i] = static_cast<qsizetype>(i);
            // The sort has to be stable: equal ranks then keep the order in which the rows were
            // given, which is the rule the full order follows for ties.
            std::stable_sort(byRank.begin(), byRank.end(),
                             [&](qsizetype a, qsizetype b) { return ranks[a] < ranks[b]; });
            EXPECT_EQ(byRank, orderInMemory(rows, cards, ReceiptThenBy::dateNewest, reversed, sort, athens()))
                << trace;
            const std::vector<qsizetype> again = ranksInMemory(doubled, cards, reversed, sort, athens());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                EXPECT_EQ(again[i], again[doubled.size() - 1 - i]) << trace << " row " << i;
                // Compares which of two rows ranks lower and not the rank numbers, since those may
                // differ in a list twice as long. An assertion is used here so that the first
                // mismatch ends the test, instead of reporting up to 3600 pairs for one sort.
                for (std::size_t j = 0; j < rows.size(); ++j)
                    ASSERT_EQ(ranks[i] < ranks[j], again[i] < again[j]) << trace << " rows " << i << ' ' << j;
            }
            ++compared;
        }
    }
    // Twenty sorts in two directions give 40 rounds. The count shows that the loops really ran,
    // and it has to be raised when a sort is added.
    EXPECT_EQ(compared, 20 * 2);
}

// Every order worked out from the store's values is the order of the
// loaded receipts, saved or not.
TEST_F(ReceiptOrdering, theStoresValuesOrderReceiptsAsTheLoadedReceiptsDo)
{
    testsupport::fillMixedReceipts(*context_, 60, [this](const char* label) { return add(label); });
    const QHash<QString, QString> cards{{QStringLiteral("1234"), QStringLiteral("Visa")},
                                        {QStringLiteral("5678"), QStringLiteral("Amex")}};
    // Takes the context as a parameter so the same comparison can run on saved data and on unsaved
    // changes. A failed assertion inside leaves only this lambda; the test goes on after the call.
    const auto compareAll = [&](ModelContext& context) {
        int compared = 0;
        for (ReceiptSort sort : allCases<ReceiptSort>()) {
            // The one descriptor serves both ways of ordering, so they start from the same
            // receipts in the same store order, which ties and missing keys fall back on.
            const FetchDescriptor matching =
                FetchDescriptor::of<Receipt>(std::nullopt, sortDescriptors(sort));
            auto fetched = context.fetch<Receipt>(matching);
            ASSERT_TRUE(fetched.ok());
            for (ReceiptThenBy thenBy : allCases<ReceiptThenBy>()) {
                for (const bool reversed : {false, true}) {
                    // This is the reference: the receipts are loaded in full and then ordered. The
                    // call after it is given the same names, then-by, flag and calendar but
                    // returns identifiers.
                    const Receipts loaded = orderInMemory(*fetched, cards, thenBy, reversed, sort, athens());
                    auto keyed = ReceiptSortKeys::orderedIdentifiers(context, matching, cards, thenBy,
                                                                     reversed, sort, athens());
                    ASSERT_TRUE(keyed.ok()) << keyed.error().description().toStdString();
                    Receipts fromKeys;
                    // The identifiers are turned into receipts of the same context, only to read
                    // their labels for the comparison.
                    for (const auto& id : *keyed)
                        fromKeys << context.model<Receipt>(id);
                    EXPECT_EQ(labels(fromKeys), labels(loaded))
                        << rawValue(sort).toStdString() << '/' << rawValue(thenBy).toStdString() << '/'
                        << reversed;
                    ++compared;
                }
            }
        }
        // Twenty sorts, six then-bys and two directions make 240. The check is reached only if no
        // assertion above has ended the lambda early.
        EXPECT_EQ(compared, 20 * 6 * 2);
    };
    // Saved first, so the reader below can see the receipts at all, and so the edits that follow
    // are changes to stored receipts and not part of their creation.
    ASSERT_TRUE(testsupport::succeeded(context_->save()));
    {
        SCOPED_TRACE("saved, read by another context");
        ModelContext reader(*container_);
        compareAll(reader);
    }
    // Unsaved: a category renamed, a receipt's tag, file and total changed,
    // one deleted and one new.
    input_[3]->setTotal(dec("999"));
    input_[4]->setTags({});
    // The mixed receipts need not all have a category, so the link is tested before use. The new
    // name changes the sort key of other receipts in the same category too, although none of those
    // is edited.
    if (input_[5]->category())
        input_[5]->category()->setName(QStringLiteral("Aardvark"));
    input_[6]->setAttachments({});
    // The receipt stays in input_, which does no harm: compareAll takes its receipts from a fetch
    // and does not read that list.
    context_->deleteObject(input_[7]);
    add("unsaved")->setNotes(QStringLiteral("Note 0"));
    {
        SCOPED_TRACE("with unsaved changes");
        // Runs on the context that holds the edits, without a save in between, so ordering by the
        // store's values has to take the pending changes into account as well.
        compareAll(*context_);
    }
}

} // namespace
} // namespace qb::core
