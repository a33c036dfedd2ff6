// The export's reader: which receipts a run reads and in which order, what
// the set carries besides them, and the pictures and proportions of the
// attachments, all from a context of its own.

#include "QBExport/Records/ExportReader.h"

#include "QBCore/Queries/ReceiptFilter.h"

#include <QThread>

#include <gtest/gtest.h>

#include "ExportFixture.h"
#include "PdfWriter.h"
#include "PngBytes.h"

namespace qb::exporting {
namespace {

using testing::ExportStoreTest;
using testing::noon;

class ExportReaderTest : public ExportStoreTest {
protected:
    // A receipt without a merchant adds an empty text, so the list keeps one entry for each
    // receipt, in the order of the set.
    QStringList merchants(const ExportSet& set)
    {
        QStringList names;
        for (const ExportReceipt& record : set.receipts)
            names.append(record.merchantName.value_or(QString()));
        return names;
    }

    // Handed by pointer to the reader in the test of pictures; the other tests build their readers
    // without it. As a member of the fixture it outlives that reader.
    testing::CaptureRendering rendering_;
};

TEST_F(ExportReaderTest, aFilterLeavesReceiptsInNeedsReviewOutUnlessAskedWhileIdsReadThemAll)
{
    receipt("1", "USD", noon(2025, 1, 1), "Confirmed");
    auto waiting = receipt("2", "USD", noon(2025, 1, 2), "Waiting");
    waiting->setReviewState(core::ReviewState::needsReview);
    save();

    ExportReader reader(*container_);
    // The second argument says whether receipts in needs review are let in. Reading by ids has no
    // such argument: a receipt chosen by id comes whatever its state.
    const auto confirmed = reader.readFilter(core::ReceiptFilter(), false);
    ASSERT_TRUE(confirmed.ok());
    EXPECT_EQ(merchants(*confirmed), QStringList({u"Confirmed"_qs}));
    const auto all = reader.readFilter(core::ReceiptFilter(), true);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(merchants(*all), QStringList({u"Confirmed"_qs, u"Waiting"_qs}));
    const auto byID = reader.readIDs({waiting->id()});
    ASSERT_TRUE(byID.ok());
    EXPECT_EQ(merchants(*byID), QStringList({u"Waiting"_qs}));
    // The state is kept both in the record and in the fact made from the same receipt, and the two
    // have to agree.
    EXPECT_TRUE(byID->receipts.first().needsReview);
    EXPECT_TRUE(byID->insights.facts.first().needsReview);
}

// More receipts selected than one statement can bind values for: the ids
// are read a few hundred at a time, and the set still comes in date order.
TEST_F(ExportReaderTest, aSelectionOfAQuarterMillionReceiptsIsReadWhole)
{
    // Added out of date order, so that neither the order of insertion nor that of the set of ids
    // gives the expected result.
    const auto march = receipt("3", "USD", noon(2025, 3, 1), "March");
    const auto january = receipt("1", "USD", noon(2025, 1, 1), "January");
    const auto february = receipt("2", "USD", noon(2025, 2, 1), "February");
    save();
    QSet<QUuid> ids{march->id(), january->id(), february->id()};
    ids.reserve(250'004);
    // The loop goes by the size of the set, which holds each id once. Three ids belong to receipts
    // and the other 250,001 are random and match nothing.
    while (ids.size() < 250'004)
        ids.insert(QUuid::createUuid());

    ExportReader reader(*container_);
    const auto set = reader.readIDs(ids);
    ASSERT_TRUE(set.ok()) << set.error().description().toStdString();
    // A QSet has no fixed order, so the three receipts may fall into different batches. Sorting
    // each batch by itself would not be enough; the order has to hold over the whole set.
    EXPECT_EQ(merchants(*set), QStringList({u"January"_qs, u"February"_qs, u"March"_qs}));
    // Ids without a receipt are passed over: they cause no error and leave no fact.
    EXPECT_EQ(set->insights.facts.size(), 3);
}

TEST_F(ExportReaderTest, receiptsComeByEffectiveDateThenByWhenTheyWereAdded)
{
    // Inserted before the receipt that was added a day earlier, so the order of insertion would
    // give the wrong answer. The undated one goes by its date of adding, 1 March, and so comes
    // before both of 3 March.
    auto later = receipt("1", "USD", noon(2025, 3, 3), "Bought 3 March, added later");
    later->setCreatedAt(noon(2025, 3, 5));
    auto earlier = receipt("1", "USD", noon(2025, 3, 3), "Bought 3 March, added first");
    earlier->setCreatedAt(noon(2025, 3, 4));
    auto undated = receipt("1", "USD", std::nullopt, "Added 1 March");
    undated->setCreatedAt(noon(2025, 3, 1));
    save();

    ExportReader reader(*container_);
    const auto set = reader.readFilter(core::ReceiptFilter(), true);
    ASSERT_TRUE(set.ok());
    EXPECT_EQ(merchants(*set), QStringList({u"Added 1 March"_qs, u"Bought 3 March, added first"_qs,
                                            u"Bought 3 March, added later"_qs}));
    ASSERT_EQ(set->insights.facts.size(), 3);
    // The facts and the receipts run in parallel: the same position means the same receipt in both
    // lists.
    for (qsizetype i = 0; i < 3; ++i)
        EXPECT_EQ(set->insights.facts[i].id, set->receipts[i].id);
}

TEST_F(ExportReaderTest, theSetListsOnlyCustomFieldsTheRecordsUseInTheLibrarysOrder)
{
    const auto second = field("Second", core::CustomFieldKind::text, 2);
    const auto first = field("First", core::CustomFieldKind::number, 1);
    // With sort order 0 this field would head the list if it slipped in. A receipt does use it,
    // but not the one exported.
    const auto unused = field("Unused", core::CustomFieldKind::text, 0);
    auto exported = receipt("1", "USD", noon(2025, 1, 1));
    // The values are given in the opposite order to the fields' own, so the result has to come
    // from the sort order.
    value(*exported, second, noon(2025, 1, 1))->setText(QStringLiteral("b"));
    value(*exported, first, noon(2025, 1, 1))->setNumber(testsupport::dec("3"));
    auto other = receipt("1", "EUR", noon(2025, 1, 1));
    value(*other, unused, noon(2025, 1, 1))->setText(QStringLiteral("elsewhere"));
    save();

    ExportReader reader(*container_);
    const auto set = reader.readIDs({exported->id()});
    ASSERT_TRUE(set.ok());
    ASSERT_EQ(set->customFields.size(), 2);
    EXPECT_EQ(set->customFields[0].name, QStringLiteral("First"));
    EXPECT_EQ(set->customFields[0].kind, core::CustomFieldKind::number);
    EXPECT_EQ(set->customFields[1].name, QStringLiteral("Second"));
}

TEST_F(ExportReaderTest, aSetOfNothingCarriesTheLibrarysBaseCurrency)
{
    // The Greek profile brings the euro, which differs from the dollar used when a library has no
    // settings.
    auto settings = core::LibrarySettings::make(core::RegionProfile::greece);
    context().insert(settings);
    save();
    ExportReader reader(*container_);
    const auto set = reader.readFilter(core::ReceiptFilter(), true);
    ASSERT_TRUE(set.ok());
    EXPECT_TRUE(set->receipts.isEmpty());
    EXPECT_TRUE(set->insights.facts.isEmpty());
    EXPECT_TRUE(set->customFields.isEmpty());
    EXPECT_EQ(set->insights.baseCurrencyCode, QStringLiteral("EUR"));
}

TEST_F(ExportReaderTest, aLibraryWithoutSettingsReadsInDollarsAndTheReaderWritesNothing)
{
    receipt("1");
    save();
    ExportReader reader(*container_);
    const auto set = reader.readFilter(core::ReceiptFilter(), true);
    ASSERT_TRUE(set.ok());
    EXPECT_EQ(set->insights.baseCurrencyCode, QStringLiteral("USD"));
    // Missing settings have to be answered without making any. The first check looks for unsaved
    // changes in the reader's context, the second counts the rows in the database itself.
    EXPECT_FALSE(reader.context().hasChanges());
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZLIBRARYSETTINGS;")).trimmed(), QStringLiteral("0"));
}

TEST_F(ExportReaderTest, picturesAndProportionsOfImagesAndPdfs)
{
    auto r = receipt("1");
    const auto photo = attach(*r, testsupport::pngBytes(Qt::red, QSize(300, 150)), "public.png", 0);
    const auto pages = attach(*r, testsupport::pdf::pagesPdf(3, 200, 400), "com.adobe.pdf", 1);
    const auto turned = attach(*r, testsupport::pdf::pagesPdf(1, 200, 400, 90), "com.adobe.pdf", 2);
    // Starts like a PDF but has no pages to read, so it is told apart from bytes that are neither
    // picture nor document.
    const auto broken = attach(*r, "%PDF-1.4 not really", "com.adobe.pdf", 3);
    const auto garbage = attach(*r, "neither picture nor document", "public.jpeg", 4);
    save();

    ExportReader reader(*container_, &rendering_);
    // EXPECT_TRUE does not stop the lambda, so the return tests the answer again before
    // dereferencing it.
    const auto aspects = [&](const QUuid& id) {
        auto answer = reader.pictureAspects(id);
        EXPECT_TRUE(answer.ok());
        return answer.ok() ? *answer : std::nullopt;
    };
    // The proportion is width over height: 300 / 150 = 2 for the photo, 200 / 400 = 0.5 for each
    // of the three pages, and 400 / 200 = 2 for the page turned by 90 degrees. A PDF without
    // readable pages gives an empty list, while bytes of no known kind and an unknown id give
    // nullopt.
    EXPECT_EQ(aspects(photo->id()), std::optional<QList<double>>(QList<double>{2.0}));
    EXPECT_EQ(aspects(pages->id()), std::optional<QList<double>>(QList<double>{0.5, 0.5, 0.5}));
    EXPECT_EQ(aspects(turned->id()), std::optional<QList<double>>(QList<double>{2.0}));
    EXPECT_EQ(aspects(broken->id()), std::optional<QList<double>>(QList<double>()));
    EXPECT_EQ(aspects(garbage->id()), std::nullopt);
    EXPECT_EQ(aspects(QUuid::createUuid()), std::nullopt);

    const auto picture = reader.reportPicture(photo->id(), 120);
    ASSERT_TRUE(picture.ok() && picture->has_value());
    EXPECT_EQ((*picture)->kind, ReportPicture::Kind::image);
    // The longer side is brought to 120 and the other follows: 150 x 120 / 300 = 60.
    EXPECT_EQ((*picture)->image.size(), QSize(120, 60));
    const auto document = reader.reportPicture(broken->id(), 400);
    ASSERT_TRUE(document.ok() && document->has_value());
    EXPECT_EQ((*document)->kind, ReportPicture::Kind::pdf);
    // A document is passed on as its own bytes, even a damaged one, and is not turned into an
    // image.
    EXPECT_EQ((*document)->pdf, QByteArray("%PDF-1.4 not really"));
    EXPECT_FALSE(reader.reportPicture(garbage->id(), 400)->has_value());
    EXPECT_FALSE(reader.reportPicture(QUuid::createUuid(), 400)->has_value());
    // The star opens the result and leaves the optional within it. The document is made a second
    // time for the comparison, so pagesPdf has to give the same bytes for the same arguments.
    EXPECT_EQ(*reader.attachmentData(pages->id()),
              std::optional<QByteArray>(testsupport::pdf::pagesPdf(3, 200, 400)));
    EXPECT_FALSE(reader.attachmentData(QUuid::createUuid())->has_value());
}

TEST_F(ExportReaderTest, aReaderWorksOnAThreadOfItsOwn)
{
    receipt("1", "USD", noon(2025, 1, 1), "Somewhere");
    save();
    QStringList read;
    // The reader is made inside the thread, so its context belongs to the thread that uses it. If
    // reading fails, the list stays empty and the last check fails.
    QThread* worker = QThread::create([&] {
        ExportReader reader(*container_);
        const auto set = reader.readFilter(core::ReceiptFilter(), true);
        if (set.ok())
            read = merchants(*set);
    });
    worker->start();
    // The names may be looked at just after the thread has ended, and a QThread must not be
    // deleted while it runs.
    worker->wait();
    delete worker;
    EXPECT_EQ(read, QStringList({u"Somewhere"_qs}));
}

} // namespace
} // namespace qb::exporting
