/*
 * Writes an instant as localized text through ICU. formatDate turns its arguments into a locale,
 * skeleton and zone key, and cachedFormat looks that key up in a per-thread cache. On a miss,
 * openFormat resolves the skeleton to a pattern with datePattern and opens a formatter for it. A
 * failure at any step ends as an empty text.
 */
#include "DateFormat.h"

#include "DateParsing.h"

#include <unicode/udat.h>

#include <memory>
#include <vector>

namespace qb::foundation {

namespace {
// Borrows the string's own buffer, so the QString must outlive the pointer and stay unmodified.
const UChar* uchars(const QString& text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

using FormatHandle = std::unique_ptr<UDateFormat, decltype(&udat_close)>;

FormatHandle openFormat(const Locale& locale, const QString& skeleton, const QString& zoneID)
{
    FormatHandle none(nullptr, &udat_close);
    const QString pattern = datePattern(skeleton, locale);
    if (pattern.isEmpty())
        return none;
    const QByteArray localeID = locale.identifier().toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    // UDAT_PATTERN in both style positions makes ICU take the layout from the pattern argument.
    FormatHandle format(udat_open(UDAT_PATTERN, UDAT_PATTERN, localeID.constData(), uchars(zoneID),
                                  static_cast<int32_t>(zoneID.size()), uchars(pattern),
                                  static_cast<int32_t>(pattern.size()), &status),
                        &udat_close);
    if (U_FAILURE(status))
        return none;
    return format;
}

// Opening a formatter costs far more than formatting (lists format a date
// per row), so each thread keeps the few it used last. A formatter is used
// by one thread only, as ICU requires.
UDateFormat* cachedFormat(const Locale& locale, const QString& skeleton, const QString& zoneID)
{
    const QByteArray localeID = locale.identifier().toUtf8();
    struct Entry {
        QByteArray localeID;
        QString skeleton;
        QString zoneID;
        FormatHandle format;
    };
    constexpr std::size_t capacity = 16;
    thread_local std::vector<Entry> cache;
    for (const Entry& entry : cache) {
        if (entry.localeID == localeID && entry.skeleton == skeleton && entry.zoneID == zoneID)
            return entry.format.get();
    }
    FormatHandle format = openFormat(locale, skeleton, zoneID);
    // Failures are not cached, so a skeleton that cannot be opened is tried again on each call.
    if (!format)
        return nullptr;
    // A 17th distinct key empties the whole cache, closing its formatters. A returned pointer is
    // therefore good only until this thread's next call.
    if (cache.size() >= capacity)
        cache.clear();
    cache.push_back(Entry{localeID, skeleton, zoneID, std::move(format)});
    return cache.back().format.get();
}
} // namespace

QString formatDate(const QDateTime& instant, QStringView skeleton, const Locale& locale,
                   const QTimeZone& zone)
{
    if (!instant.isValid())
        return {};
    const QString zoneID = QString::fromUtf8(zone.isValid() ? zone.id() : QByteArrayLiteral("UTC"));
    UDateFormat* format = cachedFormat(locale, skeleton.toString(), zoneID);
    if (format == nullptr)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    UChar out[256];
    const int32_t length = udat_format(format, static_cast<UDate>(instant.toMSecsSinceEpoch()), out,
                                       static_cast<int32_t>(std::size(out)), nullptr, &status);
    // A text of exactly 256 units passes: ICU only warns about the missing terminator, and the
    // explicit length below makes one unnecessary.
    if (U_FAILURE(status) || length > static_cast<int32_t>(std::size(out)))
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(out), length);
}

} // namespace qb::foundation
