// Whatever text comes in, reading it takes well under a second: one huge
// row, very many rows, and a PDF whose text layer runs to megabytes.

#include "Platform/Pdf/ContentScan.h"
#include "QBExtraction/Reading/ReceiptRules.h"
#include "QBExtraction/Reading/TextReaderContents.h"
#include "TextLayerPdf.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>

using namespace qb;
using namespace qb::extraction;
using foundation::Decimal;
using Field = core::ExtractedReceipt::Field;

namespace {

// Each case runs in a few tens to a few hundred milliseconds on a quiet
// machine, where a reading must keep to a second. The faster of two runs is
// held to twice that, so that a machine busy with the other tests does not
// decide the outcome (unbounded, these took from 11 s to minutes). The
// sanitizer build runs several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 limitMs = 5000;
#else
constexpr qint64 limitMs = 2000;
#endif

const foundation::Date referenceDate = foundation::Date::fromUnixSeconds(1'750'000'000); // June 2025

qint64 millisecondsOf(const std::function<void()>& work)
{
    qint64 fastest = std::numeric_limits<qint64>::max();
    for (int run = 0; run < 2; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        fastest = std::min(fastest, timer.elapsed());
    }
    return fastest;
}

QString fieldText(const core::ExtractedReceipt& receipt, Field field)
{
    const auto value = receipt.valueForField(field);
    return value ? value->text : QStringLiteral("(none)");
}

} // namespace

TEST(ReadingLimits, OneHugeRowIsReadInWellUnderASecond)
{
    const QString row = QStringLiteral("TOTAL 1.00 ").repeated(10'000); // 110 KB
    core::ExtractedReceipt receipt;
    const qint64 ms = millisecondsOf(
        [&] { receipt = ReceiptRules::read({row}, core::RegionProfile::unitedStates, referenceDate); });
    EXPECT_LT(ms, limitMs);
    EXPECT_EQ(fieldText(receipt, Field::total), QStringLiteral("1"));
}

TEST(ReadingLimits, TenThousandRowsAreReadInWellUnderASecond)
{
    QStringList rows{QStringLiteral("CORNER GROCERY"), QStringLiteral("03/14/2025 10:22")};
    for (int i = 0; i < 10'000; ++i)
        rows.append(QStringLiteral("ITEM %1 TAX 0.10 TOTAL 1.%2").arg(i).arg(i % 90 + 10));
    rows.append(QStringLiteral("TOTAL 123.45"));
    core::ExtractedReceipt receipt;
    const qint64 ms = millisecondsOf(
        [&] { receipt = ReceiptRules::read(rows, core::RegionProfile::unitedStates, referenceDate); });
    EXPECT_LT(ms, limitMs);
    // The head keeps the date, the tail the total.
    EXPECT_EQ(fieldText(receipt, Field::total), QStringLiteral("123.45"));
    EXPECT_EQ(fieldText(receipt, Field::date), QStringLiteral("2025-03-14"));
}

TEST(ReadingLimits, HostileRowsAreReadInWellUnderASecond)
{
    // Runs that patterns with repeats backtrack over, row after row.
    const QStringList shapes{
        QString(100'000, u'1'),
        QStringLiteral("X").repeated(100'000),
        QStringLiteral("1.").repeated(50'000),
        QStringLiteral("1 000").repeated(20'000),
        QStringLiteral("(IVA ").repeated(20'000),
        QStringLiteral("10% ON ").repeated(15'000),
        QStringLiteral("Jan 1").repeated(20'000),
        QStringLiteral("VISA ").repeated(20'000),
        QStringLiteral("TOTAL TAX IVA ").repeated(8'000),
    };
    for (const QString& shape : shapes) {
        const QStringList rows(200, shape.left(2'000));
        const qint64 huge = millisecondsOf(
            [&] { (void)ReceiptRules::read({shape}, core::RegionProfile::spain, referenceDate); });
        const qint64 many = millisecondsOf(
            [&] { (void)ReceiptRules::read(rows, core::RegionProfile::spain, referenceDate); });
        EXPECT_LT(huge, limitMs) << shape.left(12).toStdString();
        EXPECT_LT(many, limitMs) << shape.left(12).toStdString();
    }
}

TEST(ReadingLimits, RowsBeyondTheBoundsAreCutOrLeftOut)
{
    // Within the bounds the rows are passed on untouched.
    const QStringList ordinary{QStringLiteral("CAFE"), QString(ReceiptRules::maxRowLength, u'a')};
    EXPECT_EQ(ReceiptRules::boundedRows(ordinary), ordinary);

    // A long row is cut, never between the halves of a surrogate pair.
    const QString pairs =
        QString(ReceiptRules::maxRowLength - 1, u'a') + QStringLiteral("\U0001F600\U0001F600");
    const QStringList cut = ReceiptRules::boundedRows({pairs});
    EXPECT_EQ(cut, QStringList{QString(ReceiptRules::maxRowLength - 1, u'a')});

    // Too many rows: the first and the last halves, in order.
    QStringList many;
    for (qsizetype i = 0; i < ReceiptRules::maxRows + 3; ++i)
        many.append(QString::number(i));
    const QStringList bounded = ReceiptRules::boundedRows(many);
    ASSERT_EQ(bounded.size(), ReceiptRules::maxRows);
    EXPECT_EQ(bounded.first(), QStringLiteral("0"));
    EXPECT_EQ(bounded.at(ReceiptRules::maxRows / 2 - 1), QString::number(ReceiptRules::maxRows / 2 - 1));
    EXPECT_EQ(bounded.at(ReceiptRules::maxRows / 2), QString::number(ReceiptRules::maxRows / 2 + 3));
    EXPECT_EQ(bounded.last(), many.last());

    // Too much text: as much of the top and of the bottom as half the
    // budget holds, counted after cutting.
    const qsizetype perHalf = ReceiptRules::maxCharacters / 2 / ReceiptRules::maxRowLength;
    QStringList wide;
    for (qsizetype i = 0; i < 3 * perHalf; ++i)
        wide.append(QString::number(i).leftJustified(ReceiptRules::maxRowLength + 5, u'.'));
    const QStringList trimmed = ReceiptRules::boundedRows(wide);
    ASSERT_EQ(trimmed.size(), 2 * perHalf);
    EXPECT_TRUE(trimmed.at(perHalf - 1).startsWith(QString::number(perHalf - 1) + u'.'));
    EXPECT_TRUE(trimmed.at(perHalf).startsWith(QString::number(2 * perHalf) + u'.'));
    EXPECT_EQ(trimmed.last().size(), ReceiptRules::maxRowLength);
}

TEST(ReadingLimits, AFiveMegabyteTextLayerIsReadInWellUnderASecond)
{
    const QByteArray line = "ITEM 0000 WIDGET GADGET GIZMO 12.34 TAX 0.99 TOTAL 13.33 ";
    const int linesWanted = int(5'000'000 / line.size());
    struct Shape {
        const char* name;
        int pages;
        int linesPerPage;
        bool textLayerRead;
    };
    // About 5 MB of text over many pages: their start and end are read. On
    // one page: far more than a receipt page holds, so its first part is.
    const Shape shapes[] = {
        {"many pages", linesWanted / 60, 60, true},
        {"one page", 1, linesWanted, true},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const QByteArray pdf =
            qb::testsupport::textLayerPdf(QList<int>(shape.pages, shape.linesPerPage), line);
        std::optional<QStringList> rows;
        core::ExtractedReceipt receipt;
        const qint64 ms = millisecondsOf([&] {
            rows = TextReaderContents::textLayerTest(pdf);
            if (rows)
                receipt = ReceiptRules::read(*rows, core::RegionProfile::unitedStates, referenceDate);
        });
        EXPECT_LT(ms, limitMs);
        ASSERT_EQ(rows.has_value(), shape.textLayerRead);
        if (rows) {
            EXPECT_GT(rows->size(), 100);
            EXPECT_LE(rows->join(QString()).size(), TextReaderContents::maxTextLayerBytes);
            EXPECT_EQ(fieldText(receipt, Field::total), QStringLiteral("13.33"));
        }
    }
}

TEST(ReadingLimits, TheTextLayerIsReadFromPagesOfBoundedText)
{
    const QByteArray line = "SOME RECEIPT TEXT 1.00";
    // Lines that make a page just over the bound.
    const int overfull = int(TextReaderContents::maxPageTextBytes / line.size()) + 1;
    const auto pagesOf = [&](const QList<int>& lineCounts) {
        return TextReaderContents::textLayerPages(
            platform::pdf::pageTextSizes(qb::testsupport::textLayerPdf(lineCounts, line)),
            int(lineCounts.size()));
    };
    EXPECT_EQ(pagesOf({3, 0, 40}), (QList<int>{0, 1, 2}));
    EXPECT_EQ(pagesOf({3, overfull, 40}), (QList<int>{0, 2}));
    EXPECT_EQ(pagesOf({overfull}), QList<int>{});

    // Too many pages: the first and the last, half the bound each.
    const int half = TextReaderContents::maxTextLayerPages / 2;
    const QList<int> many = pagesOf(QList<int>(TextReaderContents::maxTextLayerPages + 7, 1));
    ASSERT_EQ(many.size(), TextReaderContents::maxTextLayerPages);
    EXPECT_EQ(many.at(half - 1), half - 1);
    EXPECT_EQ(many.at(half), half + 7);
    EXPECT_EQ(many.last(), TextReaderContents::maxTextLayerPages + 6);

    // Too much text: as many whole pages from either end as half the budget
    // holds.
    const int linesPerPage = int(TextReaderContents::maxPageTextBytes / line.size());
    const qint64 perPage = qint64(linesPerPage) * line.size();
    const int perHalf = int(TextReaderContents::maxTextLayerBytes / 2 / perPage);
    const QList<int> heavy = pagesOf(QList<int>(4 * perHalf + 3, linesPerPage));
    ASSERT_EQ(heavy.size(), 2 * perHalf);
    EXPECT_EQ(heavy.first(), 0);
    EXPECT_EQ(heavy.at(perHalf - 1), perHalf - 1);
    EXPECT_EQ(heavy.at(perHalf), 3 * perHalf + 3);
}

namespace {

// Rows made of pieces that meet amounts, keywords and their edges in every
// way: letters, digits, separators, signs, rates and spaces.
QString randomRow(std::mt19937& random)
{
    static const QStringList pieces{
        QStringLiteral("TOTAL"), QStringLiteral("TAX"),        QStringLiteral("TAX ID"),
        QStringLiteral("SUB"),   QStringLiteral("12.50"),      QStringLiteral("1,234.56"),
        QStringLiteral("0.99"),  QStringLiteral("7,25"),       QStringLiteral("1 000,00"),
        QStringLiteral("3"),     QStringLiteral("-"),          QStringLiteral("."),
        QStringLiteral(","),     QStringLiteral("/"),          QStringLiteral("%"),
        QStringLiteral(" "),     QStringLiteral("  "),         QStringLiteral("X"),
        QStringLiteral("é"),     QStringLiteral("\U0001D7D9"),
    };
    QString row;
    const int count = int(random() % 14);
    for (int i = 0; i < count; ++i)
        row += pieces.at(qsizetype(random() % pieces.size()));
    return row;
}

// The ranges as first written: every occurrence checked against every
// excluded one and every accepted one.
QList<ReceiptRules::TextRange> plainKeywordRanges(const QStringList& keywords, QStringView line,
                                                  const QStringList& excluded)
{
    using ReceiptRules::TextRange;
    const auto occurrences = [&](const QString& needle) {
        QList<TextRange> found;
        for (qsizetype from = 0; !needle.isEmpty();) {
            const qsizetype start = line.indexOf(needle, from);
            if (start < 0)
                break;
            found.append({start, start + needle.size()});
            from = start + needle.size();
        }
        return found;
    };
    const auto overlaps = [](const TextRange& a, const TextRange& b) {
        return a.start < a.end && b.start < b.end && a.start < b.end && b.start < a.end;
    };
    const auto letterAt = [&](qsizetype i) { return i >= 0 && i < line.size() && line.at(i).isLetter(); };
    QList<TextRange> excludedRanges;
    for (const QString& phrase : excluded)
        excludedRanges.append(occurrences(phrase));
    QList<TextRange> accepted;
    for (const QString& keyword : keywords) {
        for (const TextRange& range : occurrences(keyword)) {
            if (letterAt(range.start - 1) || letterAt(range.end))
                continue;
            const auto hit = [&](const TextRange& other) { return overlaps(range, other); };
            if (std::ranges::any_of(excludedRanges, hit) || std::ranges::any_of(accepted, hit))
                continue;
            accepted.append(range);
        }
    }
    std::ranges::stable_sort(accepted, {}, &TextRange::start);
    return accepted;
}

} // namespace

TEST(ReadingLimits, AmountsFoundOnceAnswerAsASearchOfEachSliceWould)
{
    std::mt19937 random(20250614);
    for (int n = 0; n < 3000; ++n) {
        const QString row = randomRow(random);
        const AmountFormat format = n % 2 ? AmountFormat::point() : AmountFormat::comma();
        const ReceiptRules::LineAmounts found(row, format);
        for (qsizetype cut = 0; cut <= row.size(); ++cut) {
            const QList<Decimal> after = ReceiptRules::amounts(QStringView(row).sliced(cut), format);
            const QList<Decimal> before = ReceiptRules::amounts(QStringView(row).first(cut), format);
            ASSERT_EQ(found.after(cut), after) << row.toStdString() << " @" << cut;
            ASSERT_EQ(found.countAfter(cut), after.size()) << row.toStdString() << " @" << cut;
            ASSERT_EQ(found.firstAfter(cut), after.isEmpty() ? std::nullopt : std::optional(after.first()))
                << row.toStdString() << " @" << cut;
            ASSERT_EQ(found.lastBefore(cut), before.isEmpty() ? std::nullopt : std::optional(before.last()))
                << row.toStdString() << " @" << cut;
        }
        const QStringList keywords{QStringLiteral("TAX"), QStringLiteral("TOTAL"),
                                   QStringLiteral("SUB TOTAL")};
        const QStringList excluded{QStringLiteral("TAX ID"), QStringLiteral("TOTAL TAX"),
                                   QStringLiteral("X")};
        ASSERT_EQ(ReceiptRules::keywordRanges(keywords, row, excluded),
                  plainKeywordRanges(keywords, row, excluded))
            << row.toStdString();
    }
}
