// The interface language chosen in Settings at start: the person's locale
// takes its language and keeps the system's region.

#include "QBUI/Shared/Translations.h"

#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/Locale.h"

#include "InterfaceLanguage.h"
#include "WidgetApplication.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace qb::app {
namespace {

using ui::Translations::localeFor;

TEST(InterfaceLanguageTest, theChosenLanguageKeepsTheSystemsRegion)
{
    const struct {
        const char* language;
        const char* system;
        const char* locale;
    } cases[] = {
        {"es", "en_US", "es_US"}, {"es", "de_CH", "es_CH"}, {"en", "es_ES", "en_ES"},
        {"es", "C", "es"},        {"es", "el", "es"},       {"", "en_US", "en_US"},
    };
    for (const auto& next : cases) {
        const QString system = QString::fromLatin1(next.system);
        const QString locale = localeFor(QString::fromLatin1(next.language), system);
        EXPECT_EQ(locale, QString::fromLatin1(next.locale)) << next.language << " on " << next.system;
        // What follows from the region, a new library's region and currency
        // among it, does not move with the language.
        EXPECT_EQ(foundation::Locale(locale).regionCode(), foundation::Locale(system).regionCode())
            << next.system;
        EXPECT_EQ(foundation::Locale(locale).currencyCode(), foundation::Locale(system).currencyCode())
            << next.system;
    }
}

TEST(InterfaceLanguageTest, withSpanishChosenDatesAndNumbersReadInSpanish)
{
    testsupport::widgetApplication();
    const std::optional<QString> region = foundation::Locale(QLocale::system().name()).regionCode();
    const QString before = QLocale().name();
    const QDateTime day(QDate(2026, 12, 29), QTime(12, 0), QTimeZone::utc());
    {
        testsupport::InterfaceLanguage spanish(QStringLiteral("es"));
        EXPECT_EQ(QLocale().language(), QLocale::Spanish);
        EXPECT_EQ(foundation::Locale::current().identifier().left(2), QStringLiteral("es"));
        EXPECT_EQ(foundation::Locale::current().regionCode(), region);
        const QString medium =
            foundation::formatDate(day, u"yMMMd", foundation::Locale::current(), QTimeZone::utc());
        EXPECT_TRUE(medium.contains(QStringLiteral("dic"))) << medium.toStdString();
        EXPECT_TRUE(
            QLocale().toString(day.date(), QLocale::LongFormat).contains(QStringLiteral("diciembre")));
        // A Spanish region writes a decimal comma; the system's region, when
        // it names one, decides.
        if (!region) {
            EXPECT_EQ(QLocale().toString(1.5, 'f', 1), QStringLiteral("1,5"));
        }
        EXPECT_EQ(QCoreApplication::translate("AppLanguage", "Same as the system"),
                  QStringLiteral("Igual que el sistema"));
    }
    EXPECT_EQ(QLocale().name(), before);
    if (!before.startsWith(QStringLiteral("es"))) {
        EXPECT_EQ(QCoreApplication::translate("AppLanguage", "Same as the system"),
                  QStringLiteral("Same as the system"));
    }
}

} // namespace
} // namespace qb::app
