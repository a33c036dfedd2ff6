/*
 * Checks that numbers and dates turn into text and back by the rules of a named locale. Number
 * cases run through tables, one direction formatting a Decimal and the other parsing text into an
 * optional one. Date cases first pin the pattern a locale yields for a skeleton, then parse with
 * such patterns or with a style. Text that can't be read in full is expected to give std::nullopt.
 */
#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/DateParsing.h"
#include "Platform/Foundation/NumberText.h"

#include "DecimalText.h"
#include "QtPrinting.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace qb::foundation {
namespace {

// The result is dereferenced unchecked, so pass only text that Decimal::fromString accepts.
Decimal decimal(const char* text)
{
    return *Decimal::fromString(std::string_view(text));
}

TEST(LocaleTextTest, numbersAreWrittenInTheLocalesDecimalStyle)
{
    // Fractions stop at three digits here, so -0.12345 becomes -0.123. The French group separator
    // is U+202F, escaped because it looks like a plain space in source.
    const struct {
        const char* number;
        const char* locale;
        QString expected;
    } cases[] = {
        {"1234.5", "en_US", QStringLiteral("1,234.5")},
        {"1234.5", "de_DE", QStringLiteral("1.234,5")},
        {"-0.12345", "en_US", QStringLiteral("-0.123")},
        {"1000000", "fr_FR", QStringLiteral("1\u202f000\u202f000")},
    };
    for (const auto& next : cases)
        EXPECT_EQ(formatDecimalNumber(decimal(next.number), Locale(QString::fromLatin1(next.locale))),
                  next.expected)
            << next.number << " in " << next.locale;
    EXPECT_EQ(formatDecimalNumber(Decimal::nan(), Locale(QStringLiteral("en_US"))), QString());
}

TEST(LocaleTextTest, numbersAreReadLenientlyButWhole)
{
    // Parsing keeps digits that formatting drops: 0.1234567 comes back whole. Group separators may
    // be missing, as in 1234,5, but a numeric start such as 12abc is not enough.
    const struct {
        QString text;
        const char* locale;
        std::optional<Decimal> expected;
    } cases[] = {
        {QStringLiteral("1,234.5"), "en_US", decimal("1234.5")},
        {QStringLiteral("1.234,5"), "de_DE", decimal("1234.5")},
        {QStringLiteral("1234,5"), "de_DE", decimal("1234.5")},
        {QStringLiteral("-3"), "en_US", decimal("-3")},
        {QStringLiteral("0.1234567"), "en_US", decimal("0.1234567")},
        {QStringLiteral("12abc"), "en_US", std::nullopt},
        {QStringLiteral("abc"), "en_US", std::nullopt},
        {QString(), "en_US", std::nullopt},
    };
    for (const auto& next : cases)
        EXPECT_EQ(parseDecimalNumberLeniently(next.text, Locale(QString::fromLatin1(next.locale))),
                  next.expected)
            << next.text.toStdString() << " in " << next.locale;
}

TEST(LocaleTextTest, aPatternAskedForAgainIsTheLocalesOwnWhicheverWasAskedForBetween)
{
    struct Case {
        const char16_t* skeleton;
        const char* locale;
        const char* expected;
    };
    // Row order matters: en_US yMd returns after de_DE and en_GB, so an answer remembered by
    // skeleton alone would fail.
    const Case cases[] = {
        {u"yMd", "en_US", "M/d/y"},   {u"yMd", "de_DE", "d.M.y"}, {u"yMd", "en_US", "M/d/y"},
        {u"Md", "en_US", "M/d"},      {u"yMd", "de_DE", "d.M.y"}, {u"Md", "de_DE", "d.M."},
        {u"yMd", "en_GB", "dd/MM/y"}, {u"yMd", "en_US", "M/d/y"},
    };
    // By the second round each pair has been asked for before, so repeated answers are checked
    // too.
    for (int round = 0; round < 2; ++round) {
        for (const Case& next : cases)
            EXPECT_EQ(datePattern(next.skeleton, Locale(QString::fromLatin1(next.locale))),
                      QString::fromLatin1(next.expected))
                << QString::fromUtf16(next.skeleton).toStdString() << " in " << next.locale;
    }
}

TEST(LocaleTextTest, datesAreReadOnlyWhenThePatternReadsTheWholeText)
{
    const Locale us(QStringLiteral("en_US"));
    const QTimeZone utc = QTimeZone::utc();
    EXPECT_EQ(datePattern(u"yMd", us), QStringLiteral("M/d/y"));
    EXPECT_EQ(datePattern(u"yMd", Locale(QStringLiteral("de_DE"))), QStringLiteral("d.M.y"));

    const QDateTime leapDay(QDate(2024, 2, 29), QTime(0, 0), utc);
    EXPECT_EQ(parseDate(u"2/29/2024", u"M/d/y", us, utc), leapDay);
    EXPECT_EQ(parseDate(u"2/29/2024 later", u"M/d/y", us, utc), std::nullopt);
    EXPECT_EQ(parseDate(u"2/30/2024", u"M/d/y", us, utc), std::nullopt) << "strict: no 30 February";
    EXPECT_EQ(parseDate(u"Feb 29, 2024", DateStyle::mediumStyle, us, utc), leapDay);
    EXPECT_EQ(parseDate(u"February 29, 2024", DateStyle::longStyle, us, utc), leapDay);
    // The two-digit year 24 must resolve to 2024.
    EXPECT_EQ(parseDate(u"2/29/24", DateStyle::shortStyle, us, utc), leapDay);
    EXPECT_EQ(parseDate(u"anything", QStringView(), us, utc), std::nullopt);
    // Formatting takes a skeleton, not a pattern: the locale supplies the order and the comma.
    EXPECT_EQ(formatDate(leapDay, u"yMMMd", us, utc), QStringLiteral("Feb 29, 2024"));
}

} // namespace
} // namespace qb::foundation
