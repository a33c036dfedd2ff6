#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Uuid.h"

#include <gtest/gtest.h>

using namespace qb::foundation;

namespace {

TEST(Date, countsSecondsFromTheReferenceDate)
{
    EXPECT_EQ(Date(0).toDateTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(Date::fromDateTime(QDateTime(QDate(2026, 12, 16), QTime(3, 0), Qt::UTC))
                  .timeIntervalSinceReferenceDate(),
              819082800.0);
    EXPECT_EQ(Date::fromUnixSeconds(978307200.0), Date(0));
    EXPECT_LT(Date(1), Date(1.5));
    const Date now = Date::now();
    EXPECT_GT(now.timeIntervalSinceReferenceDate(), 819000000.0);
}

TEST(Uuid, textIsUpperCaseWithoutBraces)
{
    const QUuid id = uuid::make();
    const QString text = uuid::toString(id);
    EXPECT_EQ(text.size(), 36);
    EXPECT_EQ(text, text.toUpper());
    EXPECT_EQ(uuid::fromString(text), id);
    EXPECT_EQ(uuid::fromString(text.toLower()), id);
    EXPECT_NE(uuid::make(), id);
}

TEST(Uuid, readsOnlyTheCanonicalShape)
{
    EXPECT_TRUE(uuid::fromString(u"00000000-0000-0000-0000-000000000000").has_value());
    for (const char16_t* bad :
         {u"", u"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", u"E621E1F8C36C495A93FC0C247A3E6E5F",
          u" E621E1F8-C36C-495A-93FC-0C247A3E6E5", u"E621E1F8-C36C-495A-93FC-0C247A3E6E5G",
          u"E621E1F8-C36C-495A93FC-0C247A3E6E5F0"}) {
        EXPECT_FALSE(uuid::fromString(QStringView(bad)).has_value()) << QString::fromUtf16(bad).toStdString();
    }
}

} // namespace
