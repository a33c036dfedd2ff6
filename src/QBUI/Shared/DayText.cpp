#include "DayText.h"

#include "QBCore/Settings/AppSettings.h"

#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/DateParsing.h"

#include <algorithm>

namespace qb::ui::DayText {

bool numeric(const foundation::Defaults& defaults)
{
    return core::AppSettings::flag(core::AppSettings::numericListDatesKey, defaults);
}

QString text(const foundation::Date& day, bool numeric, const foundation::Locale& locale,
             const QTimeZone& zone)
{
    return foundation::formatDate(day.toDateTime(), core::listDateStyle(numeric).skeleton, locale, zone);
}

QString editFormat(bool numeric, const foundation::Locale& locale)
{
    // ICU's pattern letters turned into Qt's: the list style holds only the
    // year, the month and the day; a field Qt's editor lacks is left out.
    const QString pattern = foundation::datePattern(core::listDateStyle(numeric).skeleton, locale);
    QString format;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar letter = pattern.at(i);
        if (letter == u'\'') {
            // Quoted text, or '' for a quote, is written alike in both.
            qsizetype end = i + 1;
            while (end < pattern.size() && pattern.at(end) != u'\'')
                ++end;
            format += pattern.mid(i, end + 1 - i);
            i = end + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run) == letter)
            ++run;
        if (letter == u'y')
            format += run == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
        else if (letter == u'M' || letter == u'L')
            format += QString(std::min<qsizetype>(run, 4), u'M');
        else if (letter == u'd')
            format += QString(std::min<qsizetype>(run, 2), u'd');
        else if (!letter.isLetter())
            format += QString(run, letter);
        i += run;
    }
    return format;
}

} // namespace qb::ui::DayText
