/*
 * Checks three small value helpers: dates counted in seconds from a reference date, date text by
 * locale, skeleton and zone, and UUID text. The expected values are mostly written out as
 * literals, and UUIDs are also converted to text and back.
 */
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/Uuid.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace qb::foundation;

namespace {

TEST(Date, countsSecondsFromTheReferenceDate)
{
    EXPECT_EQ(Date(0).toDateTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    // 9480 days and 3 hours after the reference date: 9480 * 86400 + 10800 = 819082800.
    EXPECT_EQ(Date::fromDateTime(QDateTime(QDate(2026, 12, 16), QTime(3, 0), Qt::UTC))
                  .timeIntervalSinceReferenceDate(),
              819082800.0);
    EXPECT_EQ(Date::fromUnixSeconds(978307200.0), Date(0));
    EXPECT_LT(Date(1), Date(1.5));
    const Date now = Date::now();
    EXPECT_GT(now.timeIntervalSinceReferenceDate(), 819000000.0);
}

TEST(DateFormat, eachLocaleSkeletonAndZoneWritesItsOwnForm)
{
    // Formatters are kept between calls: asking again, in any order, still
    // gives each combination its own form.
    const QDateTime instant(QDate(2024, 3, 5), QTime(23, 30), Qt::UTC);
    const QTimeZone tokyo("Asia/Tokyo");
    // Neighbouring cases share parts: some differ only in skeleton, locale or zone. A kept
    // formatter looked up without one of the three would return another case's text. At 23:30 UTC
    // it is already 08:30 the next day in Tokyo, hence 6 March.
    const std::vector<std::tuple<const char*, const char16_t*, QTimeZone, const char16_t*>> cases{
        {"en_US", u"yMMMd", QTimeZone::utc(), u"Mar 5, 2024"},
        {"en_US", u"yMMdd", QTimeZone::utc(), u"03/05/2024"},
        {"de_DE", u"yMMMd", QTimeZone::utc(), u"5. M\u00e4rz 2024"},
        {"en_US", u"yMMMd", tokyo, u"Mar 6, 2024"},
        {"de_DE", u"yMMdd", QTimeZone::utc(), u"05.03.2024"},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& [locale, skeleton, zone, expected] : cases) {
            EXPECT_EQ(formatDate(instant, QStringView(skeleton), Locale(QString::fromLatin1(locale)), zone),
                      QString::fromUtf16(expected))
                << locale << ' ' << QString::fromUtf16(skeleton).toStdString() << ' ' << round;
        }
    }
    // An invalid date gives empty text, not a formatted placeholder.
    EXPECT_EQ(formatDate(QDateTime(), u"yMMMd", Locale(QStringLiteral("en_US"))), QString());
}

TEST(Uuid, textIsUpperCaseWithoutBraces)
{
    const QUuid id = uuid::make();
    const QString text = uuid::toString(id);
    EXPECT_EQ(text.size(), 36);
    EXPECT_EQ(text, text.toUpper());
    EXPECT_EQ(uuid::fromString(text), id);
    // Reading accepts lower case, although writing gives upper case only.
    EXPECT_EQ(uuid::fromString(text.toLower()), id);
    EXPECT_NE(uuid::make(), id);
}

TEST(Uuid, readsOnlyTheCanonicalShape)
{
    // The nil UUID is well formed. It must come back as a value, so a null QUuid cannot serve as
    // the sign of failure.
    EXPECT_TRUE(uuid::fromString(u"00000000-0000-0000-0000-000000000000").has_value());
    // The last three texts have the right length of 36, so they must be refused for a leading
    // space, a non-hex digit and a misplaced hyphen.
    for (const char16_t* bad :
         {u"", u"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", u"E621E1F8C36C495A93FC0C247A3E6E5F",
          u" E621E1F8-C36C-495A-93FC-0C247A3E6E5", u"E621E1F8-C36C-495A-93FC-0C247A3E6E5G",
          u"E621E1F8-C36C-495A93FC-0C247A3E6E5F0"}) {
        EXPECT_FALSE(uuid::fromString(QStringView(bad)).has_value()) << QString::fromUtf16(bad).toStdString();
    }
}

} // namespace
