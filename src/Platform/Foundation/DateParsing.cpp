/*
 * Turns a field skeleton into a locale's own date pattern, and reads dates out of text through
 * ICU. Both parsing overloads open a formatter for one call, from an explicit pattern or from a
 * locale style, and hand it to a shared step that accepts the text only when all of it matches.
 * Patterns are kept in a process-wide table behind a mutex; formatters are not kept.
 */
#include "DateParsing.h"

#include <unicode/udat.h>
#include <unicode/udatpg.h>

#include <QHash>

#include <memory>
#include <mutex>

namespace qb::foundation {

namespace {

// The pointer reaches into `text`, so the string must be a named one that outlives the ICU call.
const UChar* uchars(const QString& text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

using Format = std::unique_ptr<UDateFormat, decltype(&udat_close)>;

std::optional<QDateTime> parseWhole(const Format& format, QStringView text)
{
    // Strict fields: a month of 13 is refused instead of rolling into the next year.
    udat_setLenient(format.get(), false);
    const QString whole = text.toString();
    UErrorCode status = U_ZERO_ERROR;
    int32_t position = 0;
    const UDate parsed =
        udat_parse(format.get(), uchars(whole), static_cast<int32_t>(whole.size()), &position, &status);
    // ICU stops quietly at the first character it can't use. For "2024-03-05x" under "yyyy-MM-dd"
    // the position is 10 and the size 11, so the text is refused.
    if (U_FAILURE(status) || position != whole.size())
        return std::nullopt;
    // The formatter's zone has already been applied; the result is in UTC. Midnight on 5 March at
    // UTC+2 comes back as 4 March 22:00.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(parsed), QTimeZone::utc());
}

QString zoneID(const QTimeZone& zone)
{
    return QString::fromUtf8(zone.isValid() ? zone.id() : QByteArrayLiteral("UTC"));
}

} // namespace

QString datePattern(QStringView skeleton, const Locale& locale)
{
    // Opening a pattern generator loads the locale's calendar data: tens of
    // milliseconds, where a form or a list asks for the same few patterns
    // again and again.
    static std::mutex mutex;
    static QHash<QString, QString> known;
    const QByteArray localeID = locale.identifier().toUtf8();
    const QString skeletonText = skeleton.toString();
    const QString key = QString::fromUtf8(localeID) + QLatin1Char('\n') + skeletonText;
    {
        // Released before the slow ICU work. Two threads may then build the same pattern, and the
        // later insert replaces an equal entry.
        const std::lock_guard lock(mutex);
        if (const auto found = known.constFind(key); found != known.cend())
            return *found;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UDateTimePatternGenerator, decltype(&udatpg_close)> generator(
        udatpg_open(localeID.constData(), &status), &udatpg_close);
    if (U_FAILURE(status))
        return {};
    UChar pattern[128];
    const int32_t length = udatpg_getBestPattern(generator.get(), uchars(skeletonText),
                                                 static_cast<int32_t>(skeletonText.size()), pattern,
                                                 static_cast<int32_t>(std::size(pattern)), &status);
    // A pattern that fills all 128 units raises only a warning, one beyond that an error; both
    // give an empty text, which is not cached.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
        return {};
    QString found = QString::fromUtf16(reinterpret_cast<const char16_t*>(pattern), length);
    const std::lock_guard lock(mutex);
    if (known.size() >= 512) // a bound for callers that vary the skeleton without end
        known.clear();
    known.insert(key, found);
    return found;
}

std::optional<QDateTime> parseDate(QStringView text, QStringView pattern, const Locale& locale,
                                   const QTimeZone& zone)
{
    if (pattern.isEmpty())
        return std::nullopt;
    const QByteArray localeID = locale.identifier().toUtf8();
    const QString zoneText = zoneID(zone);
    const QString patternText = pattern.toString();
    UErrorCode status = U_ZERO_ERROR;
    Format format(udat_open(UDAT_PATTERN, UDAT_PATTERN, localeID.constData(), uchars(zoneText),
                            static_cast<int32_t>(zoneText.size()), uchars(patternText),
                            static_cast<int32_t>(patternText.size()), &status),
                  &udat_close);
    if (U_FAILURE(status))
        return std::nullopt;
    return parseWhole(format, text);
}

std::optional<QDateTime> parseDate(QStringView text, DateStyle style, const Locale& locale,
                                   const QTimeZone& zone)
{
    const UDateFormatStyle dateStyle = style == DateStyle::shortStyle    ? UDAT_SHORT
                                       : style == DateStyle::mediumStyle ? UDAT_MEDIUM
                                                                         : UDAT_LONG;
    const QByteArray localeID = locale.identifier().toUtf8();
    const QString zoneText = zoneID(zone);
    UErrorCode status = U_ZERO_ERROR;
    // No time style, so text that goes on with a time of day fails the whole-text check.
    Format format(udat_open(UDAT_NONE, dateStyle, localeID.constData(), uchars(zoneText),
                            static_cast<int32_t>(zoneText.size()), nullptr, -1, &status),
                  &udat_close);
    if (U_FAILURE(status))
        return std::nullopt;
    return parseWhole(format, text);
}

} // namespace qb::foundation
